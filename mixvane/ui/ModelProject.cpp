#include "mixvane/ui/ModelProject.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/AnswerMembers.h"

using AnswerMembers::text;

Model::Project Model::Project::fromJson (const juce::var& data)
{
    const auto& summary = data["project"];

    Project project;
    project.projectName = text (summary, "projectName");
    project.artistName = text (summary, "artistName");
    project.projectId = text (summary, "projectId");
    project.artistId = text (summary, "artistId");
    project.cover = text (summary, "cover");
    project.role = text (data, "role");

    if (const auto* tracks = data["tracks"].getArray())
    {
        for (const auto& element : *tracks)
        {
            project.tracks.push_back ({ text (element, "title"), AnswerFigures::versionCount (element["versionCount"]),
                                        text (element, "trackId") });
        }
    }

    return project;
}
