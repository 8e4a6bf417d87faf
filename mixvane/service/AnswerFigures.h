#pragma once

#include "shared/readers/JsonValue.h"

/** The figures that service answers carry, each read within the range where every sum and cast made with
    it holds. A figure is a whole number or a text of decimal digits; one that is missing, anything else,
    or out of its range reads as missing: 0.
*/
namespace AnswerFigures
{
    /** Bytes of storage ("bytesUsed", "storageLimit"): up to 10^18, so that sizes added to them stay in 64 bits. */
    inline constexpr juce::int64 maxStorageBytes = 1000000000000000000;

    /** Version numbers and counts: one more than the largest still fits in an int. */
    inline constexpr int maxVersionNumber = std::numeric_limits<int>::max() - 1;

    /** Milliseconds since the Unix epoch: up to the end of the year 9999. */
    inline constexpr juce::int64 maxTimestamp = 253402300799999;

    /** A token's lifetime in seconds ("expires_in", "expiresIn"): up to ten years. */
    inline constexpr juce::int64 maxTokenLifetimeSeconds = 10 * 366 * 24 * 3600;

    juce::int64 storageBytes (const JsonValue& value);
    int versionNumber (const JsonValue& value);

    /** A track's count of versions: 0 when missing or no figure at all, and unknownVersionCount for a
        figure that no version number can follow (negative, fractional or too large), so that no wrong
        version is ever promised.
    */
    juce::int64 versionCount (const JsonValue& value);
    inline constexpr juce::int64 unknownVersionCount = -1;

    juce::int64 timestamp (const JsonValue& value);

    /** A token's lifetime in seconds; 0 when unreadable. */
    juce::int64 tokenLifetimeSeconds (const JsonValue& value);

    /** When an id token expires: now plus the lifetime in seconds; an unreadable lifetime gives now, so
        that the next call refreshes first.
    */
    juce::int64 idTokenExpiry (juce::int64 nowMilliseconds, const JsonValue& expiresInSeconds);
} // namespace AnswerFigures
