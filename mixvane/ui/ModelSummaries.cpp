#include "mixvane/ui/ModelSummaries.h"

#include "mixvane/service/AnswerMembers.h"

namespace
{
    // A missing member, one that is no text or number, or an element that is no object, reads as empty.
    juce::String text (const JsonValue& element, const char* name)
    {
        return AnswerMembers::text (element, name);
    }

    template <typename Record, typename Read>
    std::vector<Record> parseArray (const JsonValue& array, Read read)
    {
        std::vector<Record> records;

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
            return ProjectSummary { text (element, "artistId"),  text (element, "artistName"),
                                    text (element, "projectId"), text (element, "projectName"),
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
