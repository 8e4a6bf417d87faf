#pragma once

#include "platform/Environment.h"
#include "shared/link/LanecastLinkMixSide.h"

/** The link's take as this instance, when primary, keeps it: the next capture id announced to the
    per-track instances while an export may start, the take adopted when it does, a take the tracks
    recorded while this instance captured nothing dropped, and the take ended and its folder deleted.
    Message thread only; without a link file it does nothing.
*/
class LinkTake
{
public:
    LinkTake (const Environment& environment, LanecastLink::MixSide& link);

    static constexpr juce::uint32 staleTakeMs = 2000;

    /** Keeps the next capture id announced while wanted, and no id while not. Returns the announced id
        when it is not yet the current take, else 0.
    */
    juce::int64 announce (bool wanted);

    /** The export that started becomes the announced take, the one the per-track instances prepared their
        files for.
    */
    void adoptAnnounced();

    /** Drops the announced take once the tracks have recorded under it for staleTakeMs while this instance
        could not have; mayBeStale is false while this instance captures.
    */
    void dropIfStale (juce::int64 announced, bool mayBeStale, juce::uint32 now);

    /** Ends the current take, deleting its folder when asked, and announces a fresh id. */
    void reset (bool deleteFolder);

    void deleteFolder (juce::int64 captureId) const;

private:
    bool isMappedPrimary() const;
    bool isStale (juce::int64 announced) const;

    const Environment& environment;
    LanecastLink::MixSide& link;
    juce::uint32 staleSince = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkTake)
};
