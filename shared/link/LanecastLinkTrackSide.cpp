/*
 * Keeps one Lanecast instance's stem slot in the mapped link file. Each tick, claimOrRefreshSlot
 * either beats the slot it still owns or scans for the lowest slot it can win. A win resets the
 * slot's capture fields, records where the request counters stand and publishes the identity. The
 * owned index lives in an atomic, so the audio thread's raisePeaks and the message thread's
 * writers both reach the slot through getOwnedSlot. The slot writers do nothing while no slot is
 * held or the link has no view.
 */
#include "shared/link/LanecastLinkTrackSide.h"

#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"

#include <algorithm>

namespace LanecastLink
{
    using LinkAtomic::exchange;
    using LinkAtomic::load;

    TrackSide::TrackSide (const Environment& environmentToUse)
        : environment (environmentToUse)
        , shared (Shared::get (environment))
        , instanceId (newRandomId())
    {
    }

    TrackSide::~TrackSide()
    {
        // A slot that another instance took over while we stalled is theirs now.
        if (auto* file = getView(); file != nullptr && getSlotIndex() >= 0)
            LinkAtomic::compareAndSwap (file->slots[getSlotIndex()].ownerId, instanceId, (juce::int64) 0);
    }

    void TrackSide::claimOrRefreshSlot()
    {
        auto* file = getView();

        if (file == nullptr)
            return;

        // Ownership is checked again in the file, not only by the stored index. Another instance
        // that found our heartbeat silent may have taken the slot; then we fall through and claim
        // a new one instead of beating theirs.
        if (auto* slot = getOwnedSlot(); slot != nullptr && load (slot->ownerId) == instanceId)
        {
            exchange (slot->heartbeatMs, nowMs (environment.clock));
            return;
        }

        // Withdrawn first, so the audio thread stops raising the peaks of a slot that is no longer ours.
        slotIndex.exchange (-1);
        const auto now = nowMs (environment.clock);

        // Slots are tried from index 0 upward, so the lowest winnable slot is taken; when none can
        // be won, the instance stays without a slot until a later tick.
        for (int index = 0; index < LinkFile::numSlots; ++index)
            if (claim (*file, index, now))
                return;
    }

    bool TrackSide::claim (LinkFile& file, int index, juce::int64 now)
    {
        auto& slot = file.slots[index];
        const auto claimed = claimOwnership (slot.ownerId, slot.heartbeatMs, instanceId, now);

        // An empty result means the slot was not won; otherwise it holds the previous owner's id,
        // 0 when the slot was free.
        if (! claimed.has_value())
            return false;

        const auto previousOwner = *claimed;
        // Peaks are zeroed before slotIndex is set below, so this instance's audio thread only
        // raises them after the reset.
        exchange (slot.peakLeft, 0.0f);
        exchange (slot.peakRight, 0.0f);

        // Requests made to an earlier owner are not ours to apply.
        seenIncludeRequest = load (slot.includeRequestCounter);
        seenRenameRequest = load (slot.renameRequestCounter);

        // An owner that merely went silent may still be recording into this slot's file of the take it
        // reported, the running take or the announced one.
        if (previousOwner != 0)
            previousOwnersTakes = { load (slot.captureId), load (file.header.captureId),
                                    load (file.header.nextCaptureId) };
        else
            previousOwnersTakes = {};

        exchange (slot.captureId, (juce::int64) 0);
        exchange (slot.status, (juce::int32) linkSlotNone);
        exchange (slot.roomWaitMs, 0u);

        // Each successful claim bumps claimNumber. The index is stored last, after the slot's
        // fields are reset, so getOwnedSlot only returns the slot once it is fully set up as ours.
        ++claimNumber;
        slotIndex.exchange (index);
        publishSlot();
        return true;
    }

    void TrackSide::publishSlot()
    {
        if (auto* slot = getOwnedSlot())
        {
            writeText (slot->trackName, identity.trackName);
            writeText (slot->stemName, identity.stemName);
            exchange (slot->colour, identity.colour);
            exchange (slot->included, identity.included ? 1u : 0u);
        }
    }

    void TrackSide::setIdentity (const Identity& newIdentity)
    {
        if (newIdentity == identity)
            return;

        identity = newIdentity;
        publishSlot();
    }

    bool TrackSide::isMixAlive() const
    {
        auto* file = getView();
        return file != nullptr && isHeartbeatLive (load (file->header.primaryHeartbeatMs), nowMs (environment.clock));
    }

    TrackSide::Take TrackSide::readTake() const
    {
        auto* file = getView();

        if (file == nullptr)
            return {};

        auto& header = file->header;
        return { load (header.captureId), load (header.takeState), load (header.nextCaptureId) };
    }

    TrackSide::Requests TrackSide::takeRequests()
    {
        Requests requests;
        auto* slot = getOwnedSlot();

        if (slot == nullptr)
            return requests;

        // Counters wrap; only a difference means a new request.
        if (const auto counter = load (slot->includeRequestCounter); counter != seenIncludeRequest)
        {
            seenIncludeRequest = counter;
            requests.include = load (slot->includeRequestValue) != 0;
        }

        if (const auto counter = load (slot->renameRequestCounter); counter != seenRenameRequest)
        {
            seenRenameRequest = counter;
            requests.rename = readText (slot->requestedName);
        }

        return requests;
    }

    void TrackSide::publishCapture (juce::int64 captureId, juce::int32 status, juce::int64 timelineStartSamples,
                                    juce::int64 samples, juce::int32 sampleRate, juce::int64 droppedSamples)
    {
        if (auto* slot = getOwnedSlot())
        {
            // The slot holds dropped frames in 32 bits, so the count is clamped: -5 becomes 0, and
            // 5,000,000,000 becomes 4,294,967,295.
            const auto dropped =
                juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<juce::uint32>::max(), droppedSamples);
            exchange (slot->timelineStartSamples, timelineStartSamples);
            exchange (slot->samples, samples);
            exchange (slot->sampleRate, sampleRate);
            exchange (slot->droppedSamples, (juce::uint32) dropped);
            exchange (slot->status, status);
            LinkAtomic::store (slot->captureId, captureId);
        }
    }

    void TrackSide::publishRoomWait()
    {
        // The cast keeps only the low 32 bits of the wall-clock ms, which is what roomWaitMs
        // holds.
        if (auto* slot = getOwnedSlot())
            exchange (slot->roomWaitMs, (juce::uint32) nowMs (environment.clock));
    }

    void TrackSide::raisePeaks (float left, float right) noexcept
    {
        if (auto* slot = getOwnedSlot())
        {
            LinkAtomic::raisePeak (slot->peakLeft, left);
            LinkAtomic::raisePeak (slot->peakRight, right);
        }
    }

    bool TrackSide::mayBeWrittenByPreviousOwner (juce::int64 captureId) const noexcept
    {
        // previousOwnersTakes is all zeros after claiming a free slot, and it may hold 0 for a
        // field that was unset, so id 0 is excluded up front rather than matching those zeros.
        return captureId != 0 && std::find (previousOwnersTakes.begin(), previousOwnersTakes.end(), captureId) !=
                                     previousOwnersTakes.end();
    }

    LinkSlot* TrackSide::getOwnedSlot() const noexcept
    {
        auto* file = getView();
        // slotIndex is read once, so a withdrawal on the message thread cannot make the check and
        // the indexing see different values.
        const auto index = getSlotIndex();
        return file != nullptr && index >= 0 ? &file->slots[index] : nullptr;
    }
} // namespace LanecastLink
