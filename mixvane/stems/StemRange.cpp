#include "mixvane/stems/StemRange.h"

#include "shared/capture/HostPositions.h"

#include <optional>

namespace
{
    using HostPositions::checkedAdd;
    using HostPositions::checkedSubtract;

    // Samples recorded one after the other: file samples fileStart onwards lie at timelineStart onwards.
    struct TimelineRun
    {
        juce::int64 fileStart;
        juce::int64 length;
        juce::int64 timelineStart;
    };

    // Each point starts a run that lasts until the next point's file sample, the last one until the end.
    // Nothing when a run's start or end lies beyond 64 bits: positions that far apart cannot be matched.
    std::optional<std::vector<TimelineRun>> timelineRuns (const std::vector<TimelinePoint>& timeline,
                                                          juce::int64 totalLength)
    {
        std::vector<TimelineRun> runs;

        for (size_t index = 0; index < timeline.size(); ++index)
        {
            const auto& point = timeline[index];
            const auto start = index == 0 ? juce::int64 { 0 } : point.fileSample;
            const auto end = index + 1 < timeline.size() ? timeline[index + 1].fileSample : totalLength;

            if (start >= end)
                continue;

            const auto length = checkedSubtract (end, start);
            const auto sinceThePoint = checkedSubtract (start, point.fileSample);
            const auto timelineStart = sinceThePoint ? checkedAdd (point.hostPosition, *sinceThePoint) : std::nullopt;

            if (! length || ! timelineStart || ! checkedAdd (*timelineStart, *length))
                return std::nullopt;

            runs.push_back ({ start, *length, *timelineStart });
        }

        return runs;
    }

    std::vector<StemRange> shiftedByStarts (const StemUploadPlan& plan, const StemPlanEntry& entry)
    {
        if (plan.timelineStartSamples == HostPositions::unknown || entry.timelineStartSamples == HostPositions::unknown)
            return { { 0, plan.samples, 0 } };

        // Starts further apart than 64 bits reach: the stem cannot meet any sample of the bounce.
        if (const auto sourceStart = checkedSubtract (plan.timelineStartSamples, entry.timelineStartSamples))
            return { { 0, plan.samples, *sourceStart } };

        return {};
    }
} // namespace

std::vector<StemRange> buildStemRanges (const StemUploadPlan& plan, const StemPlanEntry& entry,
                                        juce::int64 stemLengthInSamples)
{
    if (plan.timeline.empty() || entry.timeline.empty())
        return shiftedByStarts (plan, entry);

    const auto bounceRunsFound = timelineRuns (plan.timeline, plan.samples);
    const auto stemRunsFound = timelineRuns (entry.timeline, stemLengthInSamples);

    if (! bounceRunsFound || ! stemRunsFound)
        return shiftedByStarts (plan, entry);

    const auto& bounceRuns = *bounceRunsFound;
    const auto& stemRuns = *stemRunsFound;
    std::vector<StemRange> ranges;

    // Both lists follow recording order, so each bounce run resumes at the stem run that last matched.
    size_t firstStemRun = 0;

    for (const auto& bounceRun : bounceRuns)
    {
        const auto bounceEnd = bounceRun.timelineStart + bounceRun.length;
        auto covered = bounceRun.fileStart;
        auto lastMatch = firstStemRun;

        for (auto index = firstStemRun; index < stemRuns.size(); ++index)
        {
            const auto& stemRun = stemRuns[index];
            auto from = std::max (bounceRun.timelineStart, stemRun.timelineStart);
            const auto to = std::min (stemRun.timelineStart + stemRun.length, bounceEnd);

            if (from >= to)
                continue;

            // Each difference lies within one run, so no sum below leaves the 64 bits the runs fit in.
            auto dest = bounceRun.fileStart + (from - bounceRun.timelineStart);

            // A stem that recorded the same positions twice fills them only once.
            if (dest < covered)
            {
                from = bounceRun.timelineStart + (covered - bounceRun.fileStart);

                if (from >= to)
                    continue;

                dest = covered;
            }

            ranges.push_back ({ dest, to - from, stemRun.fileStart + (from - stemRun.timelineStart) });
            covered = dest + (to - from);
            lastMatch = index;
        }

        firstStemRun = lastMatch;
    }

    return ranges;
}
