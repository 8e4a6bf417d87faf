/*
 * Derives a text key naming the track a target's versions go to, and a 64-bit hash of it.
 */
#include "mixvane/service/TrackTarget.h"

juce::String TrackTarget::getKeyText() const
{
    if (artistId.isEmpty())
        return {};

    return artistId + "/" + projectId + "/" + (trackId.isNotEmpty() ? trackId : "new:" + trackTitle);
}

juce::int64 TrackTarget::getLinkKey() const
{
    const auto text = getKeyText();
    return text.isEmpty() ? 0 : text.hashCode64();
}
