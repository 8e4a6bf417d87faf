#pragma once

#include "mixvane/service/StemRange.h"
#include "mixvane/service/StemUploadPlan.h"

/** Where each recorded sample of a stem lands in the bounce: output sample i takes the stem's sample
    that was recorded at the same timeline position, and positions the stem never recorded stay silent.
    With either timeline unknown, the stem is shifted by the difference of the two timeline starts.
*/
std::vector<StemRange> buildStemRanges (const StemUploadPlan& plan, const StemPlanEntry& entry, juce::int64 stemLengthInSamples);
