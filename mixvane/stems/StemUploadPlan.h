#pragma once

#include "mixvane/stems/StemPlanEntry.h"

/** The stems of one bounce and what the bounce they are cut to looks like. */
struct StemUploadPlan
{
    std::vector<StemPlanEntry> stems;

    /** The bounce's timeline start; the lowest int64 when unknown. */
    juce::int64 timelineStartSamples = std::numeric_limits<juce::int64>::min();

    /** The bounce's timeline when it is complete, else empty. */
    std::vector<TimelinePoint> timeline;

    /** The bounce's length: every written stem has exactly this many samples. */
    juce::int64 samples = 0;

    /** The archive's name without extension; also the folder its entries lie in. */
    juce::String zipName;

    /** Where the archive is written: zipName + ".zip" in the take folder. */
    juce::File zipFile;
};
