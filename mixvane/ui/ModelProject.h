#pragma once

#include "shared/readers/JsonValue.h"

#include <optional>
#include <vector>

namespace Model
{
    /** One track of a project, as the service lists it. */
    struct Track
    {
        juce::String title;
        juce::int64 versionCount = 0; // -1 while unknown: restored before the service answered, or unreadable
        juce::String trackId;         // empty for a track that its first upload will create

        bool operator== (const Track&) const = default;
    };

    /** The editor's current project with its tracks, from a "pluginListTracks" answer. */
    struct Project
    {
        juce::String projectName;
        juce::String artistName;
        std::vector<Track> tracks;
        juce::String projectId;
        juce::String artistId;
        juce::String cover; // address of the cover picture
        juce::String role;  // "Creative" marks a collaborator, whose versions wait for approval

        /** Reads a "pluginListTracks" answer; missing members read as empty texts and 0 versions, a count
            out of range as unknown.
        */
        static Project fromJson (const JsonValue& data);

        /** Reads the "pluginListTracks" answer to a question about the project `asked`: ids the answer lacks
            (or gives as another type) are the ones asked about, and without its project summary at all the
            names and cover stay `asked`'s too. An answer that is no object (one the reader refused) or
            whose ids name another project reads as nothing.
        */
        static std::optional<Project> fromTracksAnswer (const JsonValue& data, const Project& asked);

        /** The user's versions wait for a member's approval. */
        bool isForApproval() const { return role == "Creative"; }

        bool operator== (const Project&) const = default;
    };
} // namespace Model
