#pragma once

#include "mixvane/service/VelmoraClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The linked track's comments in the side panel. Until its content is built it is an empty area that
    keeps the track it was given.
*/
class CommentsPanel final : public juce::Component
{
public:
    explicit CommentsPanel (VelmoraClient* clientToUse)
        : client (clientToUse)
    {
    }

    /** A click on a comment's timecode: the time in seconds and the timecode as written. */
    std::function<void (double seconds, const juce::String& label)> onTimecode;

    /** The linked track; an empty trackId stands for a track the service does not have yet. */
    void setTrack (const juce::String& newArtistId, const juce::String& newProjectId, const juce::String& newTrackId)
    {
        artistId = newArtistId;
        projectId = newProjectId;
        trackId = newTrackId;
    }

    /** Asks the service again for the current track's comments. */
    void reload() {}

    const juce::String& getTrackId() const noexcept { return trackId; }

private:
    [[maybe_unused]] VelmoraClient* client;
    juce::String artistId, projectId, trackId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommentsPanel)
};
