#pragma once

#include "shared/link/LanecastLinkShared.h"

#include <array>
#include <atomic>
#include <optional>

namespace LanecastLink
{
    /** The Lanecast processor's handle on the link file: one stem slot, its heartbeat, the stem's identity
        published there, the primary's requests to it and the capture it reports.

        Message thread only, except raisePeaks() and getSlotIndex(), which the audio thread calls. Without a
        view everything does nothing and the mix side is never alive.
    */
    class TrackSide
    {
    public:
        /** What the slot shows of the stem. */
        struct Identity
        {
            juce::String trackName;
            juce::String stemName;
            juce::uint32 colour = 0;
            bool included = true;

            bool operator== (const Identity&) const = default;
        };

        /** The header fields that drive the stem's capture, read once per tick. */
        struct Take
        {
            juce::int64 captureId = 0;
            juce::int32 takeState = linkTakeIdle;
            juce::int64 nextCaptureId = 0;
        };

        /** New requests of the primary since the last call; several between two calls collapse into the last. */
        struct Requests
        {
            std::optional<bool> include;
            std::optional<juce::String> rename;
        };

        /** Maps the link; claims nothing until the first claimOrRefreshSlot(). */
        explicit TrackSide (const Environment& environment);

        /** Frees the slot unless another instance has taken it over. */
        ~TrackSide();

        /** Every tick: beats the owned slot, or claims the lowest free or silent one and publishes into it. */
        void claimOrRefreshSlot();

        /** Writes the identity into the owned slot. */
        void publishSlot();

        /** Keeps the identity, and publishes it when it differs from the one last published. */
        void setIdentity (const Identity& newIdentity);

        const Identity& getIdentity() const noexcept { return identity; }

        /** A primary Mixvane instance beat less than 5000 ms ago. */
        bool isMixAlive() const;

        /** The header's take fields; all zero without a view. */
        Take readTake() const;

        /** Takes the requests made to this owner since the claim or the last call. */
        Requests takeRequests();

        /** Reports the capture of a take in the owned slot, the capture id last so readers see it complete. */
        void publishCapture (juce::int64 captureId, juce::int32 status, juce::int64 timelineStartSamples,
                             juce::int64 samples, juce::int32 sampleRate, juce::int64 droppedSamples = 0);

        /** Stamps the owned slot while the stem's audio thread waits inside the host's call for room in its
            FIFO: the host, which calls the plug-ins of a process one after the other, has not stopped.
        */
        void publishRoomWait();

        /** Audio thread: raises the owned slot's peaks; nothing without a slot. */
        void raisePeaks (float left, float right) noexcept;

        /** The owned slot, -1 while none. Any thread. */
        int getSlotIndex() const noexcept { return slotIndex.load(); }

        /** Counts successful claims: a file aimed under an earlier count belongs to a slot that was lost. */
        juce::uint32 getClaimNumber() const noexcept { return claimNumber; }

        /** True for a take that the slot's previous owner, silent but perhaps still recording, may be
            writing into this slot's file of; the new owner must leave that file alone.
        */
        bool mayBeWrittenByPreviousOwner (juce::int64 captureId) const noexcept;

        juce::int64 getInstanceId() const noexcept { return instanceId; }
        LinkFile* getView() const noexcept { return shared->getView(); }

        /** Why this instance runs without the link, for it to show; empty while linked. */
        juce::String getLinkProblem() const { return shared->getProblem(); }

    private:
        LinkSlot* getOwnedSlot() const noexcept;
        bool claim (LinkFile& file, int index, juce::int64 now);

        const Environment& environment;
        std::shared_ptr<Shared> shared;
        const juce::int64 instanceId;
        std::atomic<int> slotIndex { -1 };
        juce::int32 seenIncludeRequest = 0;
        juce::int32 seenRenameRequest = 0;
        Identity identity;
        juce::uint32 claimNumber = 0;
        std::array<juce::int64, 3> previousOwnersTakes {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackSide)
    };
} // namespace LanecastLink
