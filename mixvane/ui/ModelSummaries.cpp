#include "mixvane/ui/ModelSummaries.h"

namespace
{
    // A missing member, or an element that is no object, reads as empty texts.
    juce::String text (const juce::var& element, const char* name)
    {
        return element.getProperty (name, {}).toString();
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
