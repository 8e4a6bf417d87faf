#pragma once

#include "shared/capture/TimelinePoint.h"

#include <limits>
#include <vector>

/** How many samples to trim from the bounce's start so that it begins where its stems begin.

    The latest stem start counts; when a sixteenth-note line lies at most 50 ms before it, the bounce
    starts on that line instead. Returns 0 unless the start lies after the bounce file's first sample
    and within one second of it. Only the first timeline point is used; ppqAtFirstPoint is NaN when
    unknown, and stem starts of the lowest int64 (unknown) are left out.
*/
juce::int64 stemAlignmentOffset (const std::vector<TimelinePoint>& bounceTimeline, double ppqAtFirstPoint,
                                 double beatsPerMinute, double sampleRate,
                                 const std::vector<juce::int64>& stemTimelineStarts);
