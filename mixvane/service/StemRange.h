#pragma once

#include <juce_core/juce_core.h>

/** Output samples destStart to destStart + length - 1 take the stem file's samples from sourceStart on. */
struct StemRange
{
    juce::int64 destStart = 0;
    juce::int64 length = 0;
    juce::int64 sourceStart = 0;

    bool operator== (const StemRange&) const = default;
};
