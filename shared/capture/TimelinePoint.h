#pragma once

#include <juce_core/juce_core.h>

/** One entry of a capture's timeline: at this frame of the file the host's timeline stood at this position. */
struct TimelinePoint
{
    juce::int64 fileSample = 0;
    juce::int64 hostPosition = 0;

    bool operator== (const TimelinePoint&) const = default;
};
