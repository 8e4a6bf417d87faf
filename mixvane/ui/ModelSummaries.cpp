/*
 * Reads the service's list answers into project and artist summaries, and a create answer into one
 * project summary. parseArray turns one array member into records with a per-element reader, and
 * any other JSON in its place gives an empty list. Project and artist names in the project list go
 * through shownLine, which limits them to line characters. Ids, covers, pictures and roles are
 * read as plain text.
 */
#include "mixvane/ui/ModelSummaries.h"

#include "mixvane/service/AnswerMembers.h"
#include "shared/readers/OutsideText.h"

namespace
{
    // A missing member, one that is no text or number, or an element that is no object, reads as empty.
    juce::String text (const JsonValue& element, const char* name)
    {
        return AnswerMembers::text (element, name);
    }

    juce::String shownLine (const JsonValue& element, const char* name)
    {
        return AnswerMembers::shownText (element, name, OutsideText::lineCharacters);
    }

    // Record must be named at the call, since it cannot be deduced from the reader; the reader is
    // called once per element, in the array's order.
    template <typename Record, typename Read>
    std::vector<Record> parseArray (const JsonValue& array, Read read)
    {
        std::vector<Record> records;

        // Only an array lists anything: the members of an object in its place are not its elements.
        if (! array.isArray())
            return records;

        for (const auto element : array)
            records.push_back (read (element));

        return records;
    }
} // namespace

std::vector<Model::ProjectSummary> Model::parseProjectList (const JsonValue& data)
{
    return parseArray<ProjectSummary> (
        data["projects"],
        [] (const JsonValue& element)
        {
            // The order of the readers follows the order of ProjectSummary's members: artistId,
            // artistName, projectId, projectName, cover, role.
            return ProjectSummary { text (element, "artistId"),  shownLine (element, "artistName"),
                                    text (element, "projectId"), shownLine (element, "projectName"),
                                    text (element, "cover"),     text (element, "role") };
        });
}

std::vector<Model::ArtistSummary> Model::parseArtistList (const JsonValue& data)
{
    return parseArray<ArtistSummary> (data["artists"],
                                      [] (const JsonValue& element) {
                                          return ArtistSummary { text (element, "artistId"),
                                                                 text (element, "artistName"),
                                                                 text (element, "picture") };
                                      });
}

std::optional<Model::ProjectSummary> Model::readCreatedProject (const JsonValue& data)
{
    // A create answer carries no cover, so it stays empty, and the role is fixed at "Member"
    // whatever the answer holds.
    ProjectSummary created { text (data, "artistId"),
                             text (data, "artistName"),
                             text (data, "projectId"),
                             text (data, "projectName"),
                             {},
                             "Member" };

    // Either id alone is not enough: an answer with a projectId but no artistId reads as nothing.
    if (created.projectId.isEmpty() || created.artistId.isEmpty())
        return std::nullopt;

    return created;
}
