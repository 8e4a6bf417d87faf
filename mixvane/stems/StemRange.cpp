#include "mixvane/stems/StemRange.h"

namespace
{
    constexpr auto unknownPosition = std::numeric_limits<juce::int64>::min();

    // Samples recorded one after the other: file samples fileStart onwards lie at timelineStart onwards.
    struct TimelineRun
    {
        juce::int64 fileStart;
        juce::int64 length;
        juce::int64 timelineStart;
    };

    // Each point starts a run that lasts until the next point's file sample, the last one until the end.
    std::vector<TimelineRun> timelineRuns (const std::vector<TimelinePoint>& timeline, juce::int64 totalLength)
    {
        std::vector<TimelineRun> runs;

        for (size_t index = 0; index < timeline.size(); ++index)
        {
            const auto& point = timeline[index];
            const auto start = index == 0 ? juce::int64 { 0 } : point.fileSample;
            const auto end = index + 1 < timeline.size() ? timeline[index + 1].fileSample : totalLength;

            if (start < end)
                runs.push_back ({ start, end - start, point.hostPosition + start - point.fileSample });
        }

        return runs;
    }

    std::vector<StemRange> shiftedByStarts (const StemUploadPlan& plan, const StemPlanEntry& entry)
    {
        const auto bothKnown = plan.timelineStartSamples != unknownPosition && entry.timelineStartSamples != unknownPosition;
        const auto sourceStart = bothKnown ? plan.timelineStartSamples - entry.timelineStartSamples : 0;
        return { { 0, plan.samples, sourceStart } };
    }
} // namespace

std::vector<StemRange> buildStemRanges (const StemUploadPlan& plan, const StemPlanEntry& entry, juce::int64 stemLengthInSamples)
{
    if (plan.timeline.empty() || entry.timeline.empty())
        return shiftedByStarts (plan, entry);

    const auto bounceRuns = timelineRuns (plan.timeline, plan.samples);
    const auto stemRuns = timelineRuns (entry.timeline, stemLengthInSamples);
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

            auto dest = bounceRun.fileStart + from - bounceRun.timelineStart;

            // A stem that recorded the same positions twice fills them only once.
            if (dest < covered)
            {
                from = covered + bounceRun.timelineStart - bounceRun.fileStart;

                if (from >= to)
                    continue;

                dest = covered;
            }

            ranges.push_back ({ dest, to - from, stemRun.fileStart + from - stemRun.timelineStart });
            covered = dest + to - from;
            lastMatch = index;
        }

        firstStemRun = lastMatch;
    }

    return ranges;
}
