/*
 * Checks how buildStemRanges lines a stem's samples up with the bounce, and how
 * stemAlignmentOffset picks the start shift for a set of stems. A StemRange reads as {destStart,
 * length, sourceStart}: a run of bounce samples from destStart is filled from stem samples
 * starting at sourceStart. A timeline is a list of TimelinePoint {fileSample, hostPosition}. The
 * helpers below build a plan and an entry with only their timing fields set, so each case reads as
 * positions alone.
 */
#include "mixvane/stems/StemAlignment.h"
#include "mixvane/stems/StemRange.h"
#include "tests/stems/StemTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    // The start value that marks a position the host never gave. The tests use it as a missing
    // start, and plus one as the lowest real position.
    constexpr auto unknownPosition = std::numeric_limits<juce::int64>::min();

    // A bounce plan that holds only its length, its start position and an optional timeline.
    StemUploadPlan bounce (juce::int64 samples, juce::int64 timelineStart, std::vector<TimelinePoint> timeline = {})
    {
        StemUploadPlan plan;
        plan.samples = samples;
        plan.timelineStartSamples = timelineStart;
        plan.timeline = std::move (timeline);
        return plan;
    }

    // The file is left empty, because the ranges come from positions and from the stem length
    // passed to buildStemRanges.
    StemPlanEntry stem (juce::int64 timelineStart, std::vector<TimelinePoint> timeline = {})
    {
        return { juce::File(), "Stem", timelineStart, std::move (timeline) };
    }
} // namespace

TEST (StemTiming, WithoutBothTimelinesTheStemIsShiftedByItsStart)
{
    struct Case
    {
        const char* what;
        juce::int64 bounceStart, stemStart;
        bool stemTimelineKnown;
        juce::int64 sourceStart;
    };

    // Source start is bounce start minus stem start: 50,000 - 49,000 = 1,000, so bounce sample 0
    // takes stem sample 1,000. An unknown start on either side gives 0. A timeline known for the
    // stem alone still leaves a plain shift. The expected range covers the whole 96,000-sample
    // bounce even though the stem length passed is 10.
    const Case cases[] = {
        { "stem started earlier", 50'000, 49'000, false, 1000 },
        { "stem started later", 50'000, 51'000, false, -1000 },
        { "bounce start unknown", unknownPosition, 51'000, false, 0 },
        { "stem start unknown", 50'000, unknownPosition, false, 0 },
        { "only the stem's timeline is known", 50'000, 49'000, true, 1000 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        const auto plan = bounce (96'000, testCase.bounceStart);
        const auto entry = stem (testCase.stemStart, testCase.stemTimelineKnown
                                                         ? std::vector<TimelinePoint> { { 0, testCase.stemStart } }
                                                         : std::vector<TimelinePoint> {});

        EXPECT_EQ (buildStemRanges (plan, entry, 10), (std::vector<StemRange> { { 0, 96'000, testCase.sourceStart } }));
    }
}

// Hosts may report any 64-bit position: sums that would leave 64 bits are never made.
TEST (StemTiming, PositionsAtTheEndsOfTheTimelineGiveRangesWithinBothFilesOrNone)
{
    constexpr auto top = std::numeric_limits<juce::int64>::max();
    // The minimum itself means unknown, so the lowest known position is one above it.
    constexpr auto bottom = unknownPosition + 1;

    struct Case
    {
        const char* what;
        StemUploadPlan plan;
        StemPlanEntry entry;
        std::vector<StemRange> expected;
    };

    // Worked: top - 5 minus (bottom + 5) falls outside int64, so no range is made, while top minus
    // 0 is just top. In the stem-timeline case, the jump at sample 5 to top - 2 would run past the
    // top within 100,000 samples, so the plain shift 0 - (bottom + 5) = top - 5 is used. Near the
    // top, bounce sample 1,000 sits at top - 199,000, the same as stem sample 0, and the
    // 96,000-sample bounce ends the overlap after 95,000 samples.
    const Case cases[] = {
        { "starts further apart than 64 bits reach", bounce (96'000, top - 5), stem (bottom + 5), {} },
        { "starts as far apart as 64 bits reach", bounce (96'000, top), stem (0), { { 0, 96'000, top } } },
        { "starts close together at the top",
          bounce (96'000, top - 1'000),
          stem (top - 2'000),
          { { 0, 96'000, 1'000 } } },
        { "a bounce timeline running past the top is not matched",
          bounce (96'000, top - 10, { { 0, top - 10 } }),
          stem (top - 20, { { 0, top - 20 } }),
          { { 0, 96'000, 10 } } },
        { "a stem timeline running past the top is not matched",
          bounce (96'000, 0, { { 0, 0 } }),
          stem (bottom + 5, { { 0, bottom + 5 }, { 5, top - 2 } }),
          { { 0, 96'000, top - 5 } } },
        { "timelines close to the top are matched",
          bounce (96'000, top - 200'000, { { 0, top - 200'000 } }),
          stem (top - 199'000, { { 0, top - 199'000 } }),
          { { 1'000, 95'000, 0 } } },
        { "timelines close to the bottom are matched",
          bounce (96'000, bottom, { { 0, bottom } }),
          stem (bottom + 1'000, { { 0, bottom + 1'000 } }),
          { { 1'000, 95'000, 0 } } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        EXPECT_EQ (buildStemRanges (testCase.plan, testCase.entry, 100'000), testCase.expected);
    }
}

TEST (StemTiming, LoopRecordedByBothIsMatchedPositionByPosition)
{
    // Bounce: positions 48,000-117,999, then back to 78,000 for 60,000 samples. The stem starts at
    // 50,000, jumps with it and stops at 120,000.
    const auto plan = bounce (130'000, 48'000, { { 0, 48'000 }, { 70'000, 78'000 } });
    // Positions 78,000-117,999 appear in the stem twice, at samples 28,000-67,999 and again at
    // 68,000-107,999. The expected ranges take the first pass for them and use the second pass
    // only for 118,000-119,999, which are stem samples 108,000-109,999.
    const auto entry = stem (50'000, { { 0, 50'000 }, { 68'000, 78'000 } });

    const std::vector<StemRange> expected {
        { 2'000, 68'000, 0 },        // first pass from where the stem starts
        { 70'000, 40'000, 28'000 },  // second pass: positions the stem recorded first time round
        { 110'000, 2'000, 108'000 }, // and the stretch only its second pass reached
    };

    EXPECT_EQ (buildStemRanges (plan, entry, 110'000), expected);
}

TEST (StemTiming, RangesStayInsideBothFilesAndMatchPositions)
{
    // Random jumpy timelines: every range must lie inside the bounce and the stem, never overlap another,
    // and join samples recorded at the same timeline position.
    std::mt19937_64 random (20261214);

    // A timeline starts at file sample 0 to 2 and adds seven jumps spaced 1 to length / 8 samples
    // apart, so its last point stays before the file's end. A length is at least 1,000, so the
    // modulus is never zero.
    const auto randomTimeline = [&random] (juce::int64 length)
    {
        std::vector<TimelinePoint> timeline { { (juce::int64) (random() % 3),
                                                10'000 + (juce::int64) (random() % 500) } };

        // Jumps at rising file samples inside the file, to positions before or after the last one.
        while (timeline.size() < 8)
        {
            const auto fileSample =
                timeline.back().fileSample + 1 + (juce::int64) (random() % (juce::uint64) (length / 8));
            timeline.push_back ({ fileSample, 10'000 + (juce::int64) (random() % 2'000) });
        }

        return timeline;
    };

    // With a fixed seed every run draws the same 200 rounds, so a failing round number can be
    // replayed.
    for (int round = 0; round < 200; ++round)
    {
        const juce::int64 samples = 1'000 + (juce::int64) (random() % 3'000);
        const juce::int64 stemLength = 1'000 + (juce::int64) (random() % 3'000);
        const auto plan = bounce (samples, 0, randomTimeline (samples));
        const auto entry = stem (0, randomTimeline (stemLength));

        // Marks each bounce sample a range fills, so two ranges writing the same sample fail the
        // test.
        std::vector<bool> covered ((size_t) samples, false);

        for (const auto& range : buildStemRanges (plan, entry, stemLength))
        {
            ASSERT_GT (range.length, 0);
            ASSERT_GE (range.destStart, 0);
            ASSERT_LE (range.destStart + range.length, samples);
            ASSERT_GE (range.sourceStart, 0);
            ASSERT_LE (range.sourceStart + range.length, stemLength);

            for (juce::int64 offset = 0; offset < range.length; ++offset)
            {
                const auto dest = range.destStart + offset;
                ASSERT_FALSE (covered[(size_t) dest]) << "round " << round;
                covered[(size_t) dest] = true;
                // Each filled sample must lie at the same host position in the bounce and in the
                // stem.
                ASSERT_EQ (StemTestFiles::hostPositionOf (plan.timeline, dest),
                           StemTestFiles::hostPositionOf (entry.timeline, range.sourceStart + offset))
                    << "round " << round;
            }
        }
    }
}

TEST (StemTiming, AlignmentOffsetSnapsToTheSixteenthBeforeTheLatestStem)
{
    struct Case
    {
        const char* what;
        std::vector<TimelinePoint> timeline;
        double ppq, bpm, sampleRate;
        std::vector<juce::int64> stemStarts;
        juce::int64 offset;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto top = std::numeric_limits<juce::int64>::max();
    // The bounce's first sample sits at position 48,000. With a first point at file sample 500,
    // the bounce start is read back as 47,500, so a stem at 48,100 gives 600.
    const std::vector<TimelinePoint> atPosition48000 { { 0, 48'000 } };

    // Worked at 120 BPM and 48 kHz with PPQ 0 at the bounce start: a sixteenth is 6,000 samples
    // and 50 ms is 2,400. A latest stem 8,400 samples in snaps back to 6,000. At 8,401 the snap
    // would be 2,401 samples, so it is not taken. Offsets past one second (48,000 samples), stems
    // before the bounce, and starts too far apart for int64 all give 0.
    const Case cases[] = {
        { "latest stem snaps back onto the bounce's first sample",
          atPosition48000,
          0.0,
          120.0,
          48'000.0,
          { 48'000, 48'200 },
          0 },
        { "no PPQ: the latest stem start", atPosition48000, nan, 120.0, 48'000.0, { 48'000, 48'200 }, 200 },
        { "no tempo: the latest stem start", atPosition48000, 0.0, 0.0, 48'000.0, { 48'200 }, 200 },
        { "snap of more than 50 ms is not taken",
          atPosition48000,
          0.0,
          120.0,
          48'000.0,
          { 48'000 + 6'000 + 2'401 },
          8'401 },
        { "snap of exactly 50 ms is taken", atPosition48000, 0.0, 120.0, 48'000.0, { 48'000 + 6'000 + 2'400 }, 6'000 },
        { "unknown stem starts are left out", atPosition48000, nan, 120.0, 48'000.0, { unknownPosition, 48'300 }, 300 },
        { "only unknown stem starts", atPosition48000, nan, 120.0, 48'000.0, { unknownPosition }, 0 },
        { "no stems", atPosition48000, nan, 120.0, 48'000.0, {}, 0 },
        { "one second is the most", atPosition48000, nan, 120.0, 48'000.0, { 96'000 }, 48'000 },
        { "beyond one second", atPosition48000, nan, 120.0, 48'000.0, { 96'001 }, 0 },
        { "stems before the bounce", atPosition48000, nan, 120.0, 48'000.0, { 47'000 }, 0 },
        { "first point past the file start", { { 500, 48'000 }, { 9'000, 1 } }, nan, 120.0, 48'000.0, { 48'100 }, 600 },
        { "no timeline", {}, nan, 120.0, 48'000.0, { 48'100 }, 0 },
        { "no sample rate", atPosition48000, nan, 120.0, 0.0, { 48'100 }, 0 },
        { "a snap at the top of the timeline",
          { { 0, top - 48'000 } },
          0.0,
          120.0,
          48'000.0,
          { top - 48'000 + 6'000 + 2'400 },
          6'000 },
        { "a bounce at the bottom, a stem at the top",
          { { 0, unknownPosition + 1 } },
          0.0,
          120.0,
          48'000.0,
          { top },
          0 },
        { "a bounce at the top, a stem at the bottom",
          { { 0, top } },
          nan,
          120.0,
          48'000.0,
          { unknownPosition + 1 },
          0 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        EXPECT_EQ (stemAlignmentOffset (testCase.timeline, testCase.ppq, testCase.bpm, testCase.sampleRate,
                                        testCase.stemStarts),
                   testCase.offset);
    }
}
