#pragma once

#include "shared/link/LanecastLinkShared.h"

#include <atomic>
#include <optional>
#include <vector>

namespace LanecastLink
{
    /** A live stem slot as the stems panel shows it. */
    struct LiveSlot
    {
        int slot = 0;
        juce::String trackName;
        juce::String stemName;
        juce::uint32 colour = 0;
        bool included = false;
        float peakLeft = 0.0f;
        float peakRight = 0.0f;
    };

    /** A stem slot that recorded, or is recording, a given take. */
    struct TakeSlot
    {
        int slot = 0;
        juce::String stemName;
        juce::int32 status = linkSlotNone;
        juce::int64 timelineStartSamples = std::numeric_limits<juce::int64>::min();
        juce::int64 samples = 0;
        juce::int32 sampleRate = 0;
        juce::int64 droppedSamples = 0;
    };

    /** The Mixvane processor's handle on the link file: one mix entry, its heartbeat, the primary rule and
        the primary's view of the stem slots. Message thread only; without a view everything does nothing.
    */
    class MixSide
    {
    public:
        /** Claims a mix entry at once when one is free or stale, after resetting the take of a primary
            that stopped beating.
        */
        explicit MixSide (const Environment& environment);

        /** As primary ends its own take and withdraws its announcement; then frees the entry. */
        ~MixSide();

        /** Every 500 ms: keeps the entry (or claims one), and as primary stamps the header. */
        void heartbeat();

        /** The oldest live entry of the process is primary; without an entry never. */
        bool isPrimary() const;

        /** Another live instance with precedence over this one is linked to the same track; never without an
            entry or a linked track.
        */
        bool anotherInstanceHasPrecedenceOnTrack() const;

        /** Primary only: announces a fresh id for the next export capture. */
        void renewNextCaptureId();

        /** Primary only: marks the take ended, so that the stems finish. */
        void endTake();

        /** The user's Arm: as primary, a fresh take id recorded under by the stems (takeState recording);
            otherwise no take. Returns currentCaptureId.
        */
        juce::int64 startManualTake();

        /** The take folder of a capture id in this instance's captures folder; empty for id 0. */
        juce::File getTakeFolder (juce::int64 captureId) const;

        /** The live slots sorted by track name (stem name when empty); takes their peaks. */
        std::vector<LiveSlot> listLiveSlots();

        /** The live slots that publish the given capture id, sorted by stem name; empty for id 0. */
        std::vector<TakeSlot> listTakeSlots (juce::int64 captureId) const;

        /** A live stem's audio thread waited for room in its FIFO within the last withinMs: the host is
            still inside a call of this process, so the other instances' blocks may come late.
        */
        bool hasRecentRoomWait (juce::uint32 withinMs) const;

        /** The linked track's key, kept here and in the owned entry for the other instances to compare. */
        void setLinkedTrackKey (juce::int64 key);
        juce::int64 getLinkedTrackKey() const noexcept { return linkedTrackKey.load(); }

        /** The mapped file, or null; callers check it before touching the header. */
        LinkFile* getView() const noexcept { return shared->getView(); }

        /** Why this instance runs without the link, for it to show; empty while linked. */
        juce::String getLinkProblem() const { return shared->getProblem(); }

        juce::int64 getInstanceId() const noexcept { return instanceId; }
        juce::int64 getCreationKey() const noexcept { return creationKey; }
        int getEntryIndex() const noexcept { return entryIndex; }

        /** The take this instance started or adopted; 0 none. Written by the capture panel and controller. */
        juce::int64 currentCaptureId = 0;

        /** Whether this instance, as primary, keeps a next capture id announced. Written by the controller. */
        bool armed = false;

    private:
        const Environment& environment;
        std::shared_ptr<Shared> shared;
        const juce::int64 instanceId;
        const juce::int64 creationKey;
        int entryIndex = -1;
        std::atomic<juce::int64> linkedTrackKey { 0 };

        bool stillOwnsEntry (LinkFile& file) const noexcept;
        bool ownsEntry() const noexcept;
        bool isPrecededByLiveEntry (LinkFile& file, std::optional<juce::int64> linkedTo) const;
        void claimEntry (LinkFile& file, juce::int64 now);
        void resetStaleTake (LinkFile& file);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixSide)
    };
} // namespace LanecastLink
