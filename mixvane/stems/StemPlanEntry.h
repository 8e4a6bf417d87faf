#pragma once

#include "shared/capture/TimelinePoint.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

/** One stem that travels with a bounce: its recorded slot file, its name and where it lies on the timeline. */
struct StemPlanEntry
{
    juce::File wavFile;
    juce::String name;

    /** Host position of the stem's first sample; the lowest int64 when unknown. */
    juce::int64 timelineStartSamples = std::numeric_limits<juce::int64>::min();

    /** The stem's timeline; empty unless its metadata says the timeline is complete. */
    std::vector<TimelinePoint> timeline;
};
