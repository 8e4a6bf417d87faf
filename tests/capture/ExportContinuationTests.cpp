#include "tests/capture/CaptureRig.h"
#include "tests/support/NamedAfterCase.h"

namespace
{
    constexpr int blockFrames = 480;
    constexpr int exportBlocks = 100;
    constexpr juce::int64 capturedEnd = (juce::int64) blockFrames * exportBlocks;

    struct ContinuationCase
    {
        const char* name;
        bool offline;
        bool newPass;         // an online block comes first, so the offline flag rises again
        juce::int64 position; // of the block after the pause
        bool seen;
    };

    class ExportGoingOn : public testing::TestWithParam<ContinuationCase>
    {
    };
} // namespace

// A host that pauses its render long enough for its capture to be stopped, and then renders the rest of the
// same export, places its next offline block where the capture's last one ended.
TEST_P (ExportGoingOn, OnlyTheSameExportGoingOnIsNoted)
{
    const auto& row = GetParam();
    CaptureRig rig;
    rig.engine.setAutoArm (true);

    for (int block = 0; block < exportBlocks; ++block)
        rig.feed (blockFrames, { .offline = true, .samples = (juce::int64) block * blockFrames }, 1.0);

    ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);
    rig.engine.requestStop();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

    if (row.newPass)
        rig.feed (blockFrames, { .playing = false }, 1000.0);

    rig.feed (blockFrames, { .offline = row.offline, .samples = row.position }, row.newPass ? 2000.0 : 3000.0);
    rig.feed (blockFrames, { .offline = row.offline, .samples = row.position + blockFrames }, 1.0);

    const auto seen = rig.engine.getExportContinuation();

    if (! row.seen)
    {
        EXPECT_EQ (seen.captureNumber, 0);
        return;
    }

    EXPECT_EQ (seen.captureNumber, rig.engine.getResult().captureNumber);
    EXPECT_EQ (seen.pauseMs, 3000u);
}

INSTANTIATE_TEST_SUITE_P (CaptureEngine, ExportGoingOn,
                          testing::Values (ContinuationCase { "WhereTheCaptureEnded", true, false, capturedEnd, true },
                                           ContinuationCase { "OneSampleOff", true, false, capturedEnd + 1, true },
                                           ContinuationCase { "ElsewhereOnTheTimeline", true, false,
                                                              capturedEnd + blockFrames, false },
                                           ContinuationCase { "FromTheStartAgain", true, false, 0, false },
                                           ContinuationCase { "WithoutAPosition", true, false,
                                                              std::numeric_limits<juce::int64>::min(), false },
                                           ContinuationCase { "Playback", false, false, capturedEnd, false },
                                           ContinuationCase { "ANewOfflinePass", true, true, capturedEnd, false }),
                          NamedAfterCase());
