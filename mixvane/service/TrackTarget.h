#pragma once

#include <juce_core/juce_core.h>

/** The Velmora track that this instance's versions go to. An empty trackId with a trackTitle asks for
    a new track of that title, created by the first upload.
*/
struct TrackTarget
{
    juce::String artistId;
    juce::String projectId;
    juce::String trackId;
    juce::String artistName;
    juce::String projectName;
    juce::String trackTitle;
    juce::String coverUrl;

    /** True when the versions have somewhere to go: an artist and a project. */
    bool isLinked() const noexcept { return artistId.isNotEmpty() && projectId.isNotEmpty(); }

    /** "artist/project/track", or ".../new:title" for a track still to create; empty without an artist. */
    juce::String getKeyText() const;

    /** What other instances of the process compare before sending to the same track; 0 without an artist. */
    juce::int64 getLinkKey() const;

    bool operator== (const TrackTarget&) const = default;
};
