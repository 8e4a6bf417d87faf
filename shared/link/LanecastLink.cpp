#include "shared/link/LanecastLink.h"

#include "shared/link/LinkAtomic.h"

#include <cstring>
#include <thread>

namespace LanecastLink
{
    namespace
    {
        constexpr int maximumReadAttempts = 16;

        std::atomic_ref<juce::uint32> sequenceOf (LinkText& text) noexcept
        {
            return std::atomic_ref<juce::uint32> (text.sequence);
        }

        // The capture id as an unsigned number: an id with its top bit set has 16 digits, no sign.
        juce::String toUnsignedHex (juce::int64 value)
        {
            auto remaining = (juce::uint64) value;
            char digits[17] {};
            auto position = 16;

            do
            {
                digits[--position] = "0123456789abcdef"[remaining & 15];
                remaining >>= 4;
            } while (remaining != 0);

            return juce::String (digits + position);
        }
    } // namespace

    juce::int64 nowMs (const Clock& clock) noexcept
    {
        return clock.currentTimeMillis();
    }

    juce::int64 elapsedMs (juce::int64 now, juce::int64 then) noexcept
    {
        return (juce::int64) ((juce::uint64) now - (juce::uint64) then);
    }

    bool isHeartbeatLive (juce::int64 heartbeatMs, juce::int64 now) noexcept
    {
        return elapsedMs (now, heartbeatMs) < livenessMs;
    }

    bool isLive (juce::int64 ownerId, juce::int64 heartbeatMs, juce::int64 now) noexcept
    {
        return ownerId != 0 && isHeartbeatLive (heartbeatMs, now);
    }

    std::optional<juce::int64> claimOwnership (juce::int64& ownerId, juce::int64& heartbeatMs, juce::int64 claimantId,
                                               juce::int64 now) noexcept
    {
        // The owner is read before the heartbeat: a claim that lands in between leaves a live heartbeat.
        const auto seenOwner = LinkAtomic::load (ownerId);
        const auto seenHeartbeat = LinkAtomic::load (heartbeatMs);

        if (isLive (seenOwner, seenHeartbeat, now))
            return std::nullopt;

        // The silent heartbeat is replaced first, so that of two claimants who saw the same silent owner only
        // one goes on; taking the owner afterwards would let the second see the new owner with the old
        // heartbeat and take the slot as well. For a free one the owner's swap alone decides.
        if (! LinkAtomic::compareAndSwap (heartbeatMs, seenHeartbeat, now) ||
            ! LinkAtomic::compareAndSwap (ownerId, seenOwner, claimantId))
            return std::nullopt;

        return seenOwner;
    }

    bool hasPrecedence (juce::int64 otherCreationKey, juce::int64 otherInstanceId, juce::int64 ownCreationKey,
                        juce::int64 ownInstanceId) noexcept
    {
        if (otherCreationKey != ownCreationKey)
            return otherCreationKey < ownCreationKey;

        return (juce::uint64) otherInstanceId < (juce::uint64) ownInstanceId;
    }

    juce::int64 newRandomId()
    {
        for (;;)
            if (const auto id = juce::Random::getSystemRandom().nextInt64(); id != 0)
                return id;
    }

    juce::File getLinkFile (const Environment& environment)
    {
        return environment.folders.getLinkFolder().getChildFile (
            "VelmoraLanecast-" + juce::String (environment.host.getProcessId()) + ".link");
    }

    void writeText (LinkText& text, const juce::String& value) noexcept
    {
        char bytes[LinkText::capacity] {};
        value.copyToUTF8 (bytes, sizeof (bytes));

        juce::uint32 words[LinkText::numWords];
        std::memcpy (words, bytes, sizeof (words));

        // A writer that died mid-write left the count odd; starting from the next even value heals it.
        const auto base = (sequenceOf (text).load (std::memory_order_relaxed) + 1u) & ~1u;
        sequenceOf (text).store (base + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        for (size_t i = 0; i < LinkText::numWords; ++i)
            std::atomic_ref<juce::uint32> (text.text[i]).store (words[i], std::memory_order_relaxed);

        sequenceOf (text).store (base + 2, std::memory_order_release);
    }

    juce::String readText (LinkText& text)
    {
        for (int attempt = 0; attempt < maximumReadAttempts; ++attempt)
        {
            const auto before = sequenceOf (text).load (std::memory_order_acquire);

            if ((before & 1u) != 0)
            {
                std::this_thread::yield();
                continue;
            }

            juce::uint32 words[LinkText::numWords];

            for (size_t i = 0; i < LinkText::numWords; ++i)
                words[i] = std::atomic_ref<juce::uint32> (text.text[i]).load (std::memory_order_relaxed);

            std::atomic_thread_fence (std::memory_order_acquire);

            if (sequenceOf (text).load (std::memory_order_relaxed) != before)
                continue;

            char bytes[LinkText::capacity];
            std::memcpy (bytes, words, sizeof (bytes));
            bytes[LinkText::capacity - 1] = 0;

            const auto length = (int) std::strlen (bytes);

            if (! juce::CharPointer_UTF8::isValidString (bytes, length))
                return {};

            return juce::String::fromUTF8 (bytes, length);
        }

        return {};
    }

    juce::File getTakeFolder (const Folders& folders, juce::int64 captureId)
    {
        // Without a captures folder there is no take folder, rather than one at the root of the disk.
        const auto captures = folders.getCapturesFolder();
        return captures == juce::File() ? juce::File() : captures.getChildFile ("Stems " + toUnsignedHex (captureId));
    }

    juce::File getSlotFile (const Folders& folders, juce::int64 captureId, int slotIndex)
    {
        const auto takeFolder = getTakeFolder (folders, captureId);
        return takeFolder == juce::File() ? juce::File()
                                          : takeFolder.getChildFile ("slot-" + juce::String (slotIndex) + ".wav");
    }
} // namespace LanecastLink
