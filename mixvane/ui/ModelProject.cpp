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

std::optional<Model::Project> Model::Project::fromTracksAnswer (const JsonValue& data, const Project& asked)
{
    // An answer the reader refused, or no object at all, lists nothing: it is no project without tracks.
    if (! data.isObject())
        return std::nullopt;

    auto project = fromJson (data);

    const auto contradicts = [] (const juce::String& answered, const juce::String& askedId)
    { return answered.isNotEmpty() && answered != askedId; };

    if (contradicts (project.projectId, asked.projectId) || contradicts (project.artistId, asked.artistId))
        return std::nullopt;

    // The ids asked about are the link: an answer that leaves them out must not empty them.
    project.projectId = asked.projectId;
    project.artistId = asked.artistId;

    if (! data["project"].isObject())
    {
        project.projectName = asked.projectName;
        project.artistName = asked.artistName;
        project.cover = asked.cover;
    }

    return project;
}
