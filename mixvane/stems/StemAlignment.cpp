#include "mixvane/stems/StemAlignment.h"

#include <cmath>

juce::int64 stemAlignmentOffset (const std::vector<TimelinePoint>& bounceTimeline,
                                 double ppqAtFirstPoint,
                                 double beatsPerMinute,
                                 double sampleRate,
                                 const std::vector<juce::int64>& stemTimelineStarts)
{
    if (bounceTimeline.empty() || ! (sampleRate > 0.0))
        return 0;

    constexpr auto unknownPosition = std::numeric_limits<juce::int64>::min();
    auto start = unknownPosition;

    for (const auto stemStart : stemTimelineStarts)
        if (stemStart != unknownPosition)
            start = std::max (start, stemStart);

    if (start == unknownPosition)
        return 0;

    const auto firstFileSample = bounceTimeline.front().fileSample;
    const auto firstHostPosition = bounceTimeline.front().hostPosition;

    if (std::isfinite (ppqAtFirstPoint) && beatsPerMinute > 0.0)
    {
        const auto samplesPerBeat = 60.0 / beatsPerMinute * sampleRate;
        const auto ppq = (double) (start - firstHostPosition) / samplesPerBeat + ppqAtFirstPoint;
        const auto pastSixteenth = ppq - std::floor (ppq * 4.0) * 0.25;
        const auto back = (juce::int64) std::llround (pastSixteenth * samplesPerBeat);

        if (back >= 0 && back <= (juce::int64) (sampleRate * 0.05))
            start -= back;
    }

    const auto offset = start - firstHostPosition + firstFileSample;
    return offset > 0 && offset <= (juce::int64) sampleRate ? offset : 0;
}
