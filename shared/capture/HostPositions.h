#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

/** Arithmetic on host timeline positions, in samples. Hosts report any 64-bit value, so a sum of two
    positions may not fit: the engine wraps such sums the way the hardware does, and whoever needs an
    ordered answer (stem ranges, the stems' start) asks whether the sum fits at all.
*/
namespace HostPositions
{
    /** The position of a block or a capture for which the host gave none. */
    constexpr juce::int64 unknown = std::numeric_limits<juce::int64>::min();

    inline juce::int64 wrappingAdd (juce::int64 position, juce::int64 offset) noexcept
    {
        return (juce::int64) ((juce::uint64) position + (juce::uint64) offset);
    }

    inline juce::int64 wrappingSubtract (juce::int64 position, juce::int64 offset) noexcept
    {
        return (juce::int64) ((juce::uint64) position - (juce::uint64) offset);
    }

    /** The sum, or nothing when it does not fit into 64 bits. */
    inline std::optional<juce::int64> checkedAdd (juce::int64 a, juce::int64 b) noexcept
    {
        juce::int64 sum;
        return __builtin_add_overflow (a, b, &sum) ? std::nullopt : std::optional<juce::int64> (sum);
    }

    /** The difference, or nothing when it does not fit into 64 bits. */
    inline std::optional<juce::int64> checkedSubtract (juce::int64 a, juce::int64 b) noexcept
    {
        juce::int64 difference;
        return __builtin_sub_overflow (a, b, &difference) ? std::nullopt : std::optional<juce::int64> (difference);
    }
} // namespace HostPositions
