#include "mixvane/ui/ModelSummaries.h"

#include "mixvane/service/AnswerMembers.h"

namespace
{
    // A missing member, one that is no text or number, or an element that is no object, reads as empty.
    juce::String text (const juce::var& element, const char* name)
    {
        return AnswerMembers::text (element, name);
    }

    template <typename Record, typename Read>
    std::vector<Record> parseArray (const juce::var& array, Read read)
    {
        std::vector<Record> records;

        if (const auto* elements = array.getArray())
            for (const auto& element : *elements)
                records.push_back (read (element));

        return records;
    }
} // namespace

std::vector<Model::ProjectSummary> Model::parseProjectList (const juce::var& data)
{
    return parseArray<ProjectSummary> (
        data.getProperty ("projects", {}),
        [] (const juce::var& element)
        {
            return ProjectSummary { text (element, "artistId"),  text (element, "artistName"),
                                    text (element, "projectId"), text (element, "projectName"),
                                    text (element, "cover"),     text (element, "role") };
        });
}

std::vector<Model::ArtistSummary> Model::parseArtistList (const juce::var& data)
{
    return parseArray<ArtistSummary> (data.getProperty ("artists", {}),
                                      [] (const juce::var& element) {
                                          return ArtistSummary { text (element, "artistId"),
                                                                 text (element, "artistName"),
                                                                 text (element, "picture") };
                                      });
}

std::optional<Model::ProjectSummary> Model::readCreatedProject (const juce::var& data)
{
    ProjectSummary created { text (data, "artistId"),
                             text (data, "artistName"),
                             text (data, "projectId"),
                             text (data, "projectName"),
                             {},
                             "Member" };

    if (created.projectId.isEmpty() || created.artistId.isEmpty())
        return std::nullopt;

    return created;
}
