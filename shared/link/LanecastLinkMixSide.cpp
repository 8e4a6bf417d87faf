/*
 * MixSide is the mix instance's side of the shared link file. It claims a mix entry and keeps it
 * beating, and counts as primary while it owns an entry that no other live entry precedes. As
 * primary it drives the header's take state, capture id and next capture id. It also lists the
 * live stem slots and the slots recording a given take. Methods that touch the file fetch the view
 * first and return early, or return an empty result, when there is none. heartbeat must keep being
 * called so that the entry and the primary heartbeat stay younger than livenessMs, and it checks
 * ownership again each time.
 */
#include "shared/link/LanecastLinkMixSide.h"

#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"

#include <algorithm>

namespace LanecastLink
{
    using LinkAtomic::exchange;
    using LinkAtomic::load;

    namespace
    {
        // Sorts by natural order of the key, so that digits compare as numbers and "Track 2" comes
        // before "Track 10".
        template <typename Slot>
        void sortNaturallyBy (std::vector<Slot>& slots, juce::String (*keyOf) (const Slot&))
        {
            std::sort (slots.begin(), slots.end(),
                       [keyOf] (const Slot& a, const Slot& b) { return keyOf (a).compareNatural (keyOf (b)) < 0; });
        }

        // A slot without a track name is listed under its stem name.
        juce::String displayNameOf (const LiveSlot& slot)
        {
            return slot.trackName.isNotEmpty() ? slot.trackName : slot.stemName;
        }

        juce::String stemNameOf (const TakeSlot& slot)
        {
            return slot.stemName;
        }

        bool isSlotLive (LinkSlot& slot, juce::int64 now) noexcept
        {
            return isLive (load (slot.ownerId), load (slot.heartbeatMs), now);
        }
    } // namespace

    MixSide::MixSide (const Environment& environmentToUse)
        : environment (environmentToUse)
        , shared (Shared::get (environment))
        , instanceId (newRandomId())
        , creationKey (nowMs (environment.clock))
    {
        // This runs before the first heartbeat. Once this instance becomes primary it stamps
        // primaryHeartbeatMs, which would hide a stale take left by a primary that died.
        if (auto* file = getView())
            resetStaleTake (*file);

        heartbeat();
    }

    MixSide::~MixSide()
    {
        auto* file = getView();

        if (file == nullptr)
            return;

        auto& header = file->header;

        // Only the primary touches the header. It ends a take only when the header still shows its
        // own capture id, so a newer take is left alone.
        if (isPrimary())
        {
            if (currentCaptureId != 0 && currentCaptureId == load (header.captureId))
                exchange (header.takeState, (juce::int32) linkTakeEnded);

            if (armed)
                exchange (header.nextCaptureId, (juce::int64) 0);

            // A zero heartbeat is at once stale: elapsedMs(now, 0) is now, far above 5000. The
            // next instance's constructor therefore resets the take without waiting.
            exchange (header.primaryHeartbeatMs, (juce::int64) 0);
        }

        // An entry that another instance took over while we stalled is theirs now.
        if (entryIndex >= 0)
            LinkAtomic::compareAndSwap (file->mixEntries[entryIndex].instanceId, instanceId, (juce::int64) 0);
    }

    // Keeps this instance's entry alive, and its primary heartbeat when it is primary. If it has
    // no entry it tries to claim one, so an instance that found every entry live gets another
    // chance on each beat.
    void MixSide::heartbeat()
    {
        auto* file = getView();

        if (file == nullptr)
            return;

        const auto now = nowMs (environment.clock);

        // After a stall another instance may have claimed our entry; it is theirs, so find another.
        if (entryIndex >= 0 && ! stillOwnsEntry (*file))
            entryIndex = -1;

        if (entryIndex < 0)
            claimEntry (*file, now);

        if (entryIndex >= 0)
            exchange (file->mixEntries[entryIndex].heartbeatMs, now);

        // The primary heartbeat is stamped only after the entry's own heartbeat, and only while no
        // live entry precedes this one.
        if (isPrimary())
            exchange (file->header.primaryHeartbeatMs, now);
    }

    bool MixSide::isPrimary() const
    {
        // With no track filter, every live entry is compared, whatever its linked track.
        return ownsEntry() && ! isPrecededByLiveEntry (*getView(), std::nullopt);
    }

    bool MixSide::anotherInstanceHasPrecedenceOnTrack() const
    {
        const auto trackKey = linkedTrackKey.load();
        // A key of 0 means no linked track, and then the answer is always false.
        return trackKey != 0 && ownsEntry() && isPrecededByLiveEntry (*getView(), trackKey);
    }

    void MixSide::renewNextCaptureId()
    {
        if (auto* file = getView(); file != nullptr && isPrimary())
            LinkAtomic::store (file->header.nextCaptureId, newRandomId());
    }

    void MixSide::endTake()
    {
        if (auto* file = getView(); file != nullptr && isPrimary())
            exchange (file->header.takeState, (juce::int32) linkTakeEnded);
    }

    juce::int64 MixSide::startManualTake()
    {
        auto* file = getView();

        if (file == nullptr || ! isPrimary())
        {
            currentCaptureId = 0;
            return currentCaptureId;
        }

        // The lowest bit set keeps the id from ever being 0, which means "no take".
        currentCaptureId = juce::Random::getSystemRandom().nextInt64() | 1;
        // The new id is written before the state turns to recording.
        exchange (file->header.captureId, currentCaptureId);
        exchange (file->header.takeState, (juce::int32) linkTakeRecording);
        return currentCaptureId;
    }

    juce::File MixSide::getTakeFolder (juce::int64 captureId) const
    {
        return LanecastLink::getTakeFolder (environment.folders, captureId);
    }

    std::vector<LiveSlot> MixSide::listLiveSlots()
    {
        std::vector<LiveSlot> slots;
        auto* file = getView();

        if (file == nullptr)
            return slots;

        const auto now = nowMs (environment.clock);

        // Only slots whose owner is still beating are listed.
        for (int index = 0; index < LinkFile::numSlots; ++index)
        {
            auto& slot = file->slots[index];

            if (! isSlotLive (slot, now))
                continue;

            slots.push_back ({ index, readText (slot.trackName), readText (slot.stemName), load (slot.colour),
                               load (slot.included) != 0, LinkAtomic::takePeak (slot.peakLeft),
                               LinkAtomic::takePeak (slot.peakRight) });
        }

        sortNaturallyBy (slots, displayNameOf);
        return slots;
    }

    std::vector<TakeSlot> MixSide::listTakeSlots (juce::int64 captureId) const
    {
        std::vector<TakeSlot> slots;
        auto* file = getView();

        if (file == nullptr || captureId == 0)
            return slots;

        const auto now = nowMs (environment.clock);

        for (int index = 0; index < LinkFile::numSlots; ++index)
        {
            auto& slot = file->slots[index];

            // A live slot counts only while it reports the same capture id. An id of 0 is refused
            // earlier because it means no take.
            if (! isSlotLive (slot, now) || load (slot.captureId) != captureId)
                continue;

            slots.push_back ({ index, readText (slot.stemName), load (slot.status), load (slot.timelineStartSamples),
                               load (slot.samples), load (slot.sampleRate), (juce::int64) load (slot.droppedSamples) });
        }

        sortNaturallyBy (slots, stemNameOf);
        return slots;
    }

    bool MixSide::hasRecentRoomWait (juce::uint32 withinMs) const
    {
        auto* file = getView();

        if (file == nullptr)
            return false;

        const auto now = nowMs (environment.clock);

        for (auto& slot : file->slots)
        {
            // A stamp of 0 means no wait. For example, with now's low bits 1000 and a stamp of
            // 4294967000 taken before the wrap, the unsigned difference is 1296.
            const auto stamp = load (slot.roomWaitMs);

            // The stamp keeps the low bits of the wall clock: compared by their unsigned difference.
            if (stamp != 0 && isSlotLive (slot, now) && (juce::uint32) ((juce::uint32) now - stamp) <= withinMs)
                return true;
        }

        return false;
    }

    void MixSide::setLinkedTrackKey (juce::int64 key)
    {
        // The key is kept locally even without an entry, so that claimEntry copies it into
        // whichever entry is claimed later.
        linkedTrackKey.exchange (key);

        if (auto* file = getView(); file != nullptr && entryIndex >= 0 && stillOwnsEntry (*file))
            exchange (file->mixEntries[entryIndex].linkedTrackKey, key);
    }

    // Requires entryIndex >= 0.
    bool MixSide::stillOwnsEntry (LinkFile& file) const noexcept
    {
        return load (file.mixEntries[entryIndex].instanceId) == instanceId;
    }

    bool MixSide::ownsEntry() const noexcept
    {
        auto* file = getView();
        return file != nullptr && entryIndex >= 0 && stillOwnsEntry (*file);
    }

    // Whether another live entry, optionally only one linked to the given track, comes before ours.
    bool MixSide::isPrecededByLiveEntry (LinkFile& file, std::optional<juce::int64> linkedTo) const
    {
        const auto now = nowMs (environment.clock);

        for (int index = 0; index < LinkFile::numMixEntries; ++index)
        {
            if (index == entryIndex)
                continue;

            auto& entry = file.mixEntries[index];
            const auto otherId = load (entry.instanceId);

            if (! isLive (otherId, load (entry.heartbeatMs), now))
                continue;

            if (linkedTo.has_value() && load (entry.linkedTrackKey) != *linkedTo)
                continue;

            // Older creation keys win. On a tie the ids compare unsigned, so id 5 precedes id -1,
            // which is the largest unsigned value.
            if (hasPrecedence (load (entry.creationKey), otherId, creationKey, instanceId))
                return true;
        }

        return false;
    }

    void MixSide::claimEntry (LinkFile& file, juce::int64 now)
    {
        // The first claimable entry in index order is taken. When every entry is live or lost to
        // another claimant, entryIndex stays -1.
        for (int index = 0; index < LinkFile::numMixEntries; ++index)
        {
            auto& entry = file.mixEntries[index];

            if (! claimOwnership (entry.instanceId, entry.heartbeatMs, instanceId, now).has_value())
                continue;

            // The entry still shows its previous owner's keys: ours replace them at once.
            exchange (entry.creationKey, creationKey);
            exchange (entry.linkedTrackKey, linkedTrackKey.load());
            entryIndex = index;
            return;
        }
    }

    // A primary that stopped beating 5 seconds ago left its take behind; the capture id stays for the record.
    void MixSide::resetStaleTake (LinkFile& file)
    {
        auto& header = file.header;

        // The check runs from the constructor before this instance has beaten. A heartbeat of 0,
        // written by a primary's destructor, counts as stale at once.
        if (! isHeartbeatLive (load (header.primaryHeartbeatMs), nowMs (environment.clock)))
        {
            exchange (header.takeState, (juce::int32) linkTakeIdle);
            exchange (header.nextCaptureId, (juce::int64) 0);
        }
    }
} // namespace LanecastLink
