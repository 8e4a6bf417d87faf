/*
 * Finds how far into the bounce file the latest known stem start lies, mapping host positions to
 * file samples through the bounce timeline's first point, and may snap that start back to a
 * sixteenth-note line. Every int64 step goes through checked helpers, and an overflow or
 * out-of-range result gives 0.
 */
#include "mixvane/stems/StemAlignment.h"

#include "shared/capture/HostPositions.h"

#include <cmath>

juce::int64 stemAlignmentOffset (const std::vector<TimelinePoint>& bounceTimeline, double ppqAtFirstPoint,
                                 double beatsPerMinute, double sampleRate,
                                 const std::vector<juce::int64>& stemTimelineStarts)
{
    if (bounceTimeline.empty() || ! (sampleRate > 0.0))
        return 0;

    // Starting from the unknown value, the lowest int64, lets max pick the latest known start. It
    // stays unknown only when no stem start is known.
    auto start = HostPositions::unknown;

    for (const auto stemStart : stemTimelineStarts)
        if (stemStart != HostPositions::unknown)
            start = std::max (start, stemStart);

    if (start == HostPositions::unknown)
        return 0;

    const auto firstFileSample = bounceTimeline.front().fileSample;
    const auto firstHostPosition = bounceTimeline.front().hostPosition;

    // Positions so far apart that their distance leaves 64 bits are never within a second of each other.
    const auto sinceFirstPoint = HostPositions::checkedSubtract (start, firstHostPosition);

    if (! sinceFirstPoint)
        return 0;

    auto distance = *sinceFirstPoint;

    if (std::isfinite (ppqAtFirstPoint) && beatsPerMinute > 0.0)
    {
        const auto samplesPerBeat = 60.0 / beatsPerMinute * sampleRate;
        const auto ppq = (double) distance / samplesPerBeat + ppqAtFirstPoint;
        // At 120 BPM and 48 kHz a beat is 24,000 samples. A ppq of 3.30 lies 0.05 beat past the
        // sixteenth at 3.25, so back is 1,200 samples (25 ms), within the 2,400-sample window.
        const auto pastSixteenth = ppq - std::floor (ppq * 4.0) * 0.25;
        const auto back = (juce::int64) std::llround (pastSixteenth * samplesPerBeat);

        if (back >= 0 && back <= (juce::int64) (sampleRate * 0.05))
        {
            const auto snapped = HostPositions::checkedSubtract (distance, back);

            if (! snapped)
                return 0;

            distance = *snapped;
        }
    }

    const auto offset = HostPositions::checkedAdd (distance, firstFileSample);
    return offset && *offset > 0 && *offset <= (juce::int64) sampleRate ? *offset : 0;
}
