#pragma once

#include "mixvane/stems/StemUploadPlan.h"

#include <juce_core/juce_core.h>

/** Output samples destStart to destStart + length - 1 take the stem file's samples from sourceStart on. */
struct StemRange
{
    juce::int64 destStart = 0;
    juce::int64 length = 0;
    juce::int64 sourceStart = 0;

    bool operator== (const StemRange&) const = default;
};

/** Where each recorded sample of a stem lands in the bounce: output sample i takes the stem's sample
    that was recorded at the same timeline position, and positions the stem never recorded stay silent.
    With either timeline unknown, the stem is shifted by the difference of the two timeline starts.
*/
std::vector<StemRange> buildStemRanges (const StemUploadPlan& plan, const StemPlanEntry& entry,
                                        juce::int64 stemLengthInSamples);
