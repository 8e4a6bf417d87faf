/*
 * Tests the timeline a finished armed capture reports, mapping file samples to host sample
 * positions. captureAt builds a fresh rig for each call, arms it, feeds one 512-frame block per
 * given host position and stops the transport. It then waits for the writer to finish and returns
 * the engine's result. continuousFrom produces positions that advance by exactly one block, so
 * only the positions the tests change by hand count as jumps.
 */
#include "tests/capture/CaptureRig.h"

#include <gtest/gtest.h>

namespace
{
    // Marks a block without a host position, the same value HostPosition holds by default.
    constexpr auto none = std::numeric_limits<juce::int64>::min();
    constexpr int frames = 512;

    // An armed capture of blocks at the given host positions, stopped and finished.
    CaptureEngine::Result captureAt (const std::vector<juce::int64>& positions,
                                     const std::function<HostPosition (size_t)>& extra = {})
    {
        CaptureRig rig;
        rig.engine.arm();

        for (size_t block = 0; block < positions.size(); ++block)
        {
            // extra may fill the other fields per block; its samples field is always overwritten
            // by the list's position.
            auto position = extra ? extra (block) : HostPosition {};
            position.samples = positions[block];
            rig.feed (frames, position);
        }

        // One more 64-frame block with the transport stopped ends the armed capture; finished
        // means the writer is done.
        rig.stopTransport();
        EXPECT_TRUE (rig.waitForState (CaptureEngine::finished));
        return rig.engine.getResult();
    }

    std::vector<juce::int64> continuousFrom (juce::int64 start, int blocks)
    {
        std::vector<juce::int64> positions;

        for (int block = 0; block < blocks; ++block)
            positions.push_back (start + block * frames);

        return positions;
    }
} // namespace

TEST (CaptureTimeline, EntriesOnlyWhereTheHostTimelineJumps)
{
    struct TimelineCase
    {
        const char* name;
        std::vector<juce::int64> positions;
        std::vector<TimelinePoint> expected;
    };

    auto longPlayThenJump = continuousFrom (0, 100); // 51,200 frames: past the first second
    longPlayThenJump.push_back (900000);

    // Off-by-one positions such as 1513 or 2023 count as continuous. A jump in the first block
    // after the start replaces the timeline once, so its entry lies at file sample 512.
    const TimelineCase cases[] = {
        { "continuous", continuousFrom (1000, 4), { { 0, 1000 } } },
        { "continuous within one sample", { 1000, 1513, 2023, 2536 }, { { 0, 1000 } } },
        { "repeated pre-roll position restarts", { 7000, 7000, 7512, 8024 }, { { 512, 7000 } } },
        { "first early jump restarts once", { 7000, 50000, 90000 }, { { 512, 50000 }, { 1024, 90000 } } },
        { "jump after the first second", longPlayThenJump, { { 0, 0 }, { 51200, 900000 } } },
        { "blocks without a position first", { none, none, 7000, 7512 }, { { 1024, 7000 } } },
    };

    for (const auto& timelineCase : cases)
    {
        SCOPED_TRACE (timelineCase.name);
        const auto result = captureAt (timelineCase.positions);
        EXPECT_EQ (result.timeline, timelineCase.expected);
        EXPECT_TRUE (result.timelineComplete);
        // The start is the first entry traced back to file sample 0, e.g. { 512, 7000 } gives
        // 6488.
        EXPECT_EQ (result.timelineStartSamples,
                   timelineCase.expected.front().hostPosition - timelineCase.expected.front().fileSample);
    }
}

TEST (CaptureTimeline, ARestartAlsoMovesTheStartTime)
{
    // Seconds are 10, 11 and 12; the restart at the second block takes its 11.0 as the start time.
    const auto result = captureAt ({ 7000, 7000, 7512 },
                                   [] (size_t block) { return HostPosition { .seconds = 10.0 + (double) block }; });
    EXPECT_DOUBLE_EQ (result.startTime, 11.0);
    EXPECT_EQ (result.blocks, 3);
}

TEST (CaptureTimeline, BlocksWithoutAPositionAreCountedAndStillAdvanceTheExpectation)
{
    // 2024 is 1000 plus two blocks, so the expected position moved on over the missing block and
    // no entry is added.
    const auto result = captureAt ({ 1000, none, 2024, 2536 });
    EXPECT_EQ (result.blocksWithoutPosition, 1);
    EXPECT_EQ (result.timeline, (std::vector<TimelinePoint> { { 0, 1000 } }));
}

TEST (CaptureTimeline, PpqCorrectionOfTheFirstEntry)
{
    struct PpqCase
    {
        juce::int64 position;
        juce::int64 ppqAhead; // how far the PPQ position lies ahead of the sample position, in samples
        juce::int64 expectedCorrection;
    };

    // At 120 bpm and 48 kHz a quarter note is 24,000 samples.
    const PpqCase cases[] = {
        { 1000, 1, 0 },       { 1000, 2, 2 },    { 1000, -2, -2 },
        { 1000, 2048, 2048 }, { 1000, 2049, 0 }, { 48000, 100, 0 }, // only near the start of the song
    };

    for (const auto& ppqCase : cases)
    {
        SCOPED_TRACE (testing::Message() << ppqCase.position << " + " << ppqCase.ppqAhead);
        // The cases show the PPQ-derived position replacing the first entry only for gaps of 2 to
        // 2048 samples, and not at 48000.
        const auto ppq = (double) (ppqCase.position + ppqCase.ppqAhead) / 24000.0;
        const auto result =
            captureAt ({ ppqCase.position }, [ppq] (size_t) { return HostPosition { .ppq = ppq, .bpm = 120.0 }; });

        ASSERT_EQ (result.timeline.size(), 1u);
        EXPECT_EQ (result.timeline[0].hostPosition, ppqCase.position + ppqCase.expectedCorrection);
        EXPECT_DOUBLE_EQ (result.timelinePpq[0], ppq);
        EXPECT_DOUBLE_EQ (result.bpm, 120.0);
    }
}

TEST (CaptureTimeline, HoldsAtMost512Entries)
{
    struct CapacityCase
    {
        int jumps;
        size_t entries;
        bool complete;
    };

    for (const auto capacityCase : { CapacityCase { 512, 512, true }, CapacityCase { 513, 512, false } })
    {
        SCOPED_TRACE (capacityCase.jumps);

        // Every block jumps; the first jump after the first block restarts the timeline once.
        std::vector<juce::int64> positions;
        // There are jumps + 1 blocks, each 100,000 apart; the restart at block 1 leaves one entry
        // per jump, so 513 jumps overflow.
        for (int block = 0; block <= capacityCase.jumps; ++block)
            positions.push_back (block * 100000);

        const auto result = captureAt (positions);
        EXPECT_EQ (result.timeline.size(), capacityCase.entries);
        EXPECT_EQ (result.timelinePpq.size(), capacityCase.entries);
        EXPECT_EQ (result.timelineComplete, capacityCase.complete);
        // The 512th entry, block 512 at file sample 512 × 512, is the last kept either way; an
        // overflowing entry is dropped.
        EXPECT_EQ (result.timeline.back(), (TimelinePoint { 511 * 512 + 512, 512 * 100000 }));
    }
}
