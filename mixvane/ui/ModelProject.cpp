#include "mixvane/ui/ModelProject.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/AnswerMembers.h"
#include "shared/readers/OutsideText.h"

using AnswerMembers::text;

namespace
{
    juce::String shownLine (const JsonValue& object, std::string_view name)
    {
        return AnswerMembers::shownText (object, name, OutsideText::lineCharacters);
    }
} // namespace

Model::Project Model::Project::fromJson (const JsonValue& data)
{
    const auto summary = data["project"];

    Project project;
    project.projectName = shownLine (summary, "projectName");
    project.artistName = shownLine (summary, "artistName");
    project.projectId = text (summary, "projectId");
    project.artistId = text (summary, "artistId");
    project.cover = text (summary, "cover");
    project.role = text (data, "role");

    // Tracks come as an array only: the members of an object in its place are no tracks.
    if (! data["tracks"].isArray())
        return project;

    for (const auto element : data["tracks"])
    {
        project.tracks.push_back ({ shownLine (element, "title"), AnswerFigures::versionCount (element["versionCount"]),
                                    text (element, "trackId") });
    }

    return project;
}
