#include "mixvane/ui/ModelProject.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/AnswerMembers.h"

using AnswerMembers::text;

Model::Project Model::Project::fromJson (const JsonValue& data)
{
    const auto summary = data["project"];

    Project project;
    project.projectName = text (summary, "projectName");
    project.artistName = text (summary, "artistName");
    project.projectId = text (summary, "projectId");
    project.artistId = text (summary, "artistId");
    project.cover = text (summary, "cover");
    project.role = text (data, "role");

    for (const auto element : data["tracks"])
    {
        project.tracks.push_back ({ text (element, "title"), AnswerFigures::versionNumber (element["versionCount"]),
                                    text (element, "trackId") });
    }

    return project;
}
