/*
 * Checks how the capture engine recognises an export, by render speed measured over a fixed
 * stretch of audio against wall time or by the host's offline flag, and what each verdict does to
 * a tentative auto-armed capture. The rig feeds blocks with a chosen wall-clock step per block, so
 * speed is audio time divided by the wall time between the first and last block of a measurement.
 * It also checks which blocks read the high-resolution clock and when a manually armed capture
 * starts.
 */
#include "tests/capture/CaptureRig.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/CaptureEngineProbe.h"

#include <gtest/gtest.h>

namespace
{
    // 126 blocks of 875 frames at 44.1 kHz are exactly 2500 ms of audio, the length of one measurement;
    // the wall clock covers the 125 steps between the first and the last block.
    constexpr double detectorRate = 44100.0;
    constexpr int detectorFrames = 875;
    constexpr int blocksPerMeasurement = 126;

    // Only the sample rate changes, so that 875-frame blocks add up to a measurement exactly.
    CaptureRig::Options detectorOptions()
    {
        CaptureRig::Options options;
        options.sampleRate = detectorRate;
        return options;
    }

    struct SpeedCase
    {
        const char* name;
        double msPerBlock;
        bool export_;
        double speed;
    };

    // googletest prints a parameter through this overload, so failures and case listings show the
    // case name.
    void PrintTo (const SpeedCase& testCase, std::ostream* stream)
    {
        *stream << testCase.name;
    }

    class RenderSpeedTable : public testing::TestWithParam<SpeedCase>
    {
    };
} // namespace

// The first block alone starts a tentative capture; the other 125 finish one measurement over 125
// × msPerBlock of wall time. At 10 ms that is 2500 / 1250 = 2.0, an export; at 10.004 ms it is
// 2500 / 1250.5 ≈ 1.9992, not an export, so twice real time is the lowest speed that counts.
TEST_P (RenderSpeedTable, VerdictAndWhatHappensToTheTentativeCapture)
{
    const auto& speedCase = GetParam();
    CaptureRig rig (detectorOptions());
    rig.engine.setAutoArm (true);

    rig.feed (detectorFrames);
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);
    EXPECT_TRUE (rig.engine.isTentative());

    rig.feedMany (blocksPerMeasurement - 1, detectorFrames, {}, speedCase.msPerBlock);

    EXPECT_EQ (rig.engine.getExportDetection().getVerdictCount(), 1);
    EXPECT_EQ (rig.engine.getExportDetection().wasLastVerdictExport(), speedCase.export_);
    EXPECT_NEAR (rig.engine.getExportDetection().getLastSpeed(), speedCase.speed, 1.0e-3);

    // An export verdict turns the tentative capture into a confirmed offline one; any other
    // verdict returns the engine to idle with nothing pushed.
    if (speedCase.export_)
    {
        EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);
        EXPECT_FALSE (rig.engine.isTentative());
        EXPECT_TRUE (CaptureEngineProbe::isByRenderSpeed (rig.engine));
        EXPECT_TRUE (rig.engine.isCaptureOffline());
        EXPECT_EQ (rig.engine.getExportDetection().getOfflinePasses(), 1);
    }
    else
    {
        EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
        EXPECT_FALSE (rig.engine.isTentative());
        EXPECT_EQ (rig.engine.getSamplesPushed(), 0);
        EXPECT_EQ (rig.engine.getExportDetection().getOfflinePasses(), 0);
    }
}

// With no wall time at all the reported speed is the finite 1000. In the real-time case 64 blocks
// hold about 1269.8 ms of audio against 63 steps of 20 ms, a speed of about 1.008.
INSTANTIATE_TEST_SUITE_P (Speeds, RenderSpeedTable,
                          testing::Values (SpeedCase { "exactlyTwiceRealTime", 10.0, true, 2.0 },
                                           SpeedCase { "slightlyBelowTwice", 10.004, false, 2500.0 / 1250.5 },
                                           SpeedCase { "tenTimes", 2.0, true, 10.0 },
                                           SpeedCase { "noWallTimeAtAll", 0.0, true, 1000.0 },
                                           // Decided early: 64 blocks of audio against 1260 ms of wall time.
                                           SpeedCase { "realTime", 20.0, false, (64.0 * 875.0 / 44.1) / 1260.0 }),
                          NamedAfterCase());

// Without a restart the first 126 blocks span 59 × 10 + 250 + 65 × 10 = 1490 ms of wall time, a
// speed of about 1.68. After a restart the gap block and the 125 that follow span 125 × 10 = 1250
// ms, which is 2.0.
TEST (RenderSpeedDetection, AGapOfMoreThan250MsRestartsTheMeasurement)
{
    struct GapCase
    {
        double gapMs;
        bool export_;
    };

    // Blocks at twice real time with one gap in the middle: without a restart the gap's wall time
    // pushes the measurement to a real-time verdict; with one, a fresh measurement finds the export.
    for (const auto gapCase : { GapCase { 250.0, false }, GapCase { 251.0, true } })
    {
        SCOPED_TRACE (gapCase.gapMs);
        CaptureRig rig (detectorOptions());
        rig.engine.setAutoArm (true);

        rig.feedMany (60, detectorFrames, {}, 10.0);
        rig.feed (detectorFrames, {}, gapCase.gapMs);
        rig.feedMany (blocksPerMeasurement - 1, detectorFrames, {}, 10.0);

        EXPECT_EQ (rig.engine.getExportDetection().getVerdictCount(), 1);
        EXPECT_EQ (rig.engine.getExportDetection().wasLastVerdictExport(), gapCase.export_);
        EXPECT_EQ (rig.engine.getState() == CaptureEngine::capturing, gapCase.export_);
    }
}

// Every idle instance pays for a clock read per block, so only blocks the detector times read it; the
// first playing block after a long stop measures from its own time, not from the last stopped block's.
TEST (RenderSpeedDetection, AnIdleEngineReadsTheClockOnlyForPlayingOnlineBlocks)
{
    CaptureRig rig (detectorOptions());

    // Stopped blocks and offline blocks read no clock; the two offline runs follow each other
    // without an online block between them and count as one pass.
    rig.feedMany (40, detectorFrames, HostPosition { .playing = false }, 10.0);
    rig.feedMany (40, detectorFrames, HostPosition { .playing = true, .offline = true }, 1.0);
    rig.feedMany (40, detectorFrames, HostPosition { .playing = false, .offline = true }, 10.0);
    EXPECT_EQ (rig.clock.highResolutionReads, 0);
    EXPECT_EQ (rig.engine.getExportDetection().getOfflinePasses(), 1);

    // The 10-second step before this block is not measured, so 126 reads give 2.0; without
    // auto-arm the verdict is recorded but the engine stays idle.
    rig.feed (detectorFrames, {}, 10000.0);
    rig.feedMany (blocksPerMeasurement - 1, detectorFrames, {}, 10.0);

    EXPECT_EQ (rig.clock.highResolutionReads, blocksPerMeasurement);
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
    EXPECT_EQ (rig.engine.getExportDetection().getVerdictCount(), 1);
    EXPECT_TRUE (rig.engine.getExportDetection().wasLastVerdictExport());
    EXPECT_NEAR (rig.engine.getExportDetection().getLastSpeed(), 2.0, 1.0e-3);
}

TEST (RenderSpeedDetection, ConfirmedExportIsWrittenAndEndsWhenTheTransportStops)
{
    CaptureRig rig (detectorOptions());
    rig.engine.setAutoArm (true);

    // The capture is tentative from the first block, so the measured blocks are written too: (126
    // + 10) × 875 = 119,000 frames.
    rig.feedMany (blocksPerMeasurement, detectorFrames, {}, 10.0);
    rig.feedMany (10, detectorFrames, {}, 10.0);
    rig.stopTransport();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

    const auto result = rig.engine.getResult();
    EXPECT_EQ (result.detectedBy, "render speed");
    EXPECT_DOUBLE_EQ (result.renderSpeed, 2.0);
    EXPECT_TRUE (result.offline);
    EXPECT_EQ (result.samples, (blocksPerMeasurement + 10) * detectorFrames);
    EXPECT_EQ (ReadWav (result.file).audio.getNumSamples(), result.samples);
}

TEST (OfflineDetection, AnOfflineRenderIsCapturedFromTheRisingEdgeUntilTheFlagDrops)
{
    CaptureRig rig;
    rig.engine.setAutoArm (true);

    rig.feedMany (5, 512); // real-time playback before the render: tentative at most, never written
    ASSERT_TRUE (rig.engine.isTentative());

    // The file's first sample must match the first offline block, showing that the tentative
    // real-time blocks before it are left out.
    const auto renderStart = rig.framesFed;
    rig.feedMany (20, 512, HostPosition { .offline = true });

    EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);
    EXPECT_FALSE (rig.engine.isTentative());
    EXPECT_TRUE (rig.engine.wasStartedByExport());
    EXPECT_EQ (rig.engine.getExportDetection().getOfflineEdges(), 1);
    EXPECT_EQ (rig.engine.getExportDetection().getOfflinePasses(), 1);

    rig.feed (512); // still playing, but no longer offline
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

    const auto result = rig.engine.getResult();
    EXPECT_EQ (result.detectedBy, "offline flag");
    EXPECT_TRUE (result.offline);
    ASSERT_EQ (result.samples, 20 * 512);

    const ReadWav wav (result.file);
    EXPECT_NEAR (wav.audio.getSample (0, 0), CaptureRig::signalAt (0, renderStart), lsb24);
}

// An export's blocks carry no render speed to measure: recording them reads no high-resolution clock.
TEST (OfflineDetection, AnOfflineCaptureReadsNoHighResolutionClock)
{
    CaptureRig rig;
    rig.engine.setAutoArm (true);
    rig.feedMany (40, 512, HostPosition { .offline = true });
    ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    // A second capture, started by hand after the first finished, must not read the clock either.
    rig.engine.requestStop();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));
    rig.engine.arm();
    rig.feedMany (40, 512, HostPosition { .offline = true });
    ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    EXPECT_EQ (rig.clock.highResolutionReads, 0);
}

TEST (OfflineDetection, WithoutAutoArmNothingStartsByItself)
{
    CaptureRig rig;

    // Neither a fast render nor an offline edge starts a capture without auto-arm, yet each still
    // leaves a count in the detector.
    rig.feedMany (300, 512, {}, 1.0);                         // a fast render
    rig.feedMany (20, 512, HostPosition { .offline = true }); // an offline render

    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
    EXPECT_EQ (rig.engine.getExportDetection().getOfflineEdges(), 1);
    EXPECT_EQ (rig.engine.getExportDetection().getVerdictCount(), 1);
}

TEST (ArmedCapture, StartsAtTheFirstBlockThatPlaysOrIsOfflineAtAnySpeed)
{
    struct StartCase
    {
        const char* name;
        HostPosition start;
    };

    for (const auto& startCase :
         { StartCase { "playing", HostPosition {} },
           StartCase { "offline without playing", HostPosition { .playing = false, .offline = true } } })
    {
        SCOPED_TRACE (startCase.name);
        CaptureRig rig;
        rig.engine.arm();
        // Stopped blocks keep the engine armed; the one block that starts it is counted alone, so
        // exactly 512 samples are pushed and the capture is neither tentative nor marked as
        // started by an export.
        rig.feedMany (3, 512, HostPosition { .playing = false });
        EXPECT_EQ (rig.engine.getState(), CaptureEngine::armed);

        rig.feed (512, startCase.start, 10.7); // real-time pace
        EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);
        EXPECT_FALSE (rig.engine.isTentative());
        EXPECT_FALSE (rig.engine.wasStartedByExport());
        EXPECT_EQ (rig.engine.getSamplesPushed(), 512);
    }
}
