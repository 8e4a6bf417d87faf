#pragma once

#include "platform/Environment.h"
#include "shared/link/LinkFile.h"

#include <optional>

/** The rules every plug-in instance of a DAW process follows on the shared link file: its name, its clock,
    liveness and precedence, ids, the text fields, and the take folders the instances record into.
*/
namespace LanecastLink
{
    /** A heartbeat this old or older is dead: its slot or entry may be claimed. */
    constexpr juce::int64 livenessMs = 5000;

    /** Milliseconds since the Unix epoch, the time base of everything in the link file. */
    juce::int64 nowMs (const Clock& clock) noexcept;

    /** now - then as a signed difference that wraps instead of overflowing on a corrupt field. */
    juce::int64 elapsedMs (juce::int64 now, juce::int64 then) noexcept;

    /** A heartbeat less than 5000 ms old; one in the future counts as live too. */
    bool isHeartbeatLive (juce::int64 heartbeatMs, juce::int64 now) noexcept;

    /** A slot or mix entry that is owned and beating; any other may be claimed. */
    bool isLive (juce::int64 ownerId, juce::int64 heartbeatMs, juce::int64 now) noexcept;

    /** Claims a stem slot or mix entry for `claimantId` when it is free or its owner went silent, and gives
        the owner it took over from (0 for a free one); nothing when it is live or another claimant got it.
    */
    std::optional<juce::int64> claimOwnership (juce::int64& ownerId, juce::int64& heartbeatMs, juce::int64 claimantId,
                                               juce::int64 now) noexcept;

    /** True when the other mix entry takes precedence over ours: older, or as old with the smaller id
        compared unsigned.
    */
    bool hasPrecedence (juce::int64 otherCreationKey, juce::int64 otherInstanceId, juce::int64 ownCreationKey,
                        juce::int64 ownInstanceId) noexcept;

    /** A random, never zero, 64-bit instance or capture id. Message thread only. */
    juce::int64 newRandomId();

    /** The link file of this process: "VelmoraLanecast-<pid>.link" in the private link folder. */
    juce::File getLinkFile (const Environment& environment);

    /** Matches the link file of every process. */
    inline constexpr auto linkFileWildcard = "VelmoraLanecast-*.link";

    /** Stores a text, cut before the first character that would not fit in 95 bytes of UTF-8. Each text
        has exactly one writer.
    */
    void writeText (LinkText& text, const juce::String& value) noexcept;

    /** Reads a text consistently; gives an empty string after 16 attempts that met a write, or for bytes
        that are not UTF-8.
    */
    juce::String readText (LinkText& text);

    /** "Stems <capture id in lower-case hexadecimal>" in the captures folder; empty without one. */
    juce::File getTakeFolder (const Folders& folders, juce::int64 captureId);

    /** "slot-<index>.wav" in the take folder of the capture. */
    juce::File getSlotFile (const Folders& folders, juce::int64 captureId, int slotIndex);
} // namespace LanecastLink
