#include "tests/capture/CaptureRig.h"

#include <gtest/gtest.h>

// The audio thread shows its frames to the writer in batches, and the writer writes only whole chunks while
// a capture runs. However the capture ends, also right after a block that completed neither a batch nor a
// chunk, every frame reaches the file.
TEST (CaptureCompleteness, EveryFrameIsWrittenHoweverTheCaptureEnds)
{
    struct EndCase
    {
        const char* name;
        std::function<void (CaptureRig&)> end;
    };

    const EndCase ends[] = {
        { "the transport stops", [] (CaptureRig& rig) { rig.stopTransport(); } },
        { "a stop from another thread", [] (CaptureRig& rig) { rig.engine.requestStop(); } },
        { "the host prepares again", [] (CaptureRig& rig) { rig.engine.prepare (48000.0, 2); } },
    };

    // One block, less than a batch, just over a batch, past the first chunk, and past the one-second gate.
    const int blockCounts[] = { 1, 7, 9, 40, 100 };

    for (const auto& ending : ends)
    {
        for (const auto blocks : blockCounts)
        {
            SCOPED_TRACE (juce::String (ending.name) + ", " + juce::String (blocks) + " blocks");
            CaptureRig rig (CaptureRig::Options { .fifoSeconds = 3.0 });
            rig.engine.arm();

            const auto captureStart = rig.framesFed;
            rig.feedMany (blocks, 512, HostPosition { .offline = true });
            ending.end (rig);
            ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

            const auto result = rig.engine.getResult();
            EXPECT_FALSE (result.droppedAudio);
            ASSERT_EQ (result.samples, blocks * 512);

            const ReadWav wav (result.file);
            ASSERT_EQ (wav.audio.getNumSamples(), blocks * 512);

            for (int channel = 0; channel < 2; ++channel)
                for (int frame = 0; frame < blocks * 512; ++frame)
                    ASSERT_NEAR (wav.audio.getSample (channel, frame),
                                 CaptureRig::signalAt (channel, captureStart + frame), lsb24)
                        << channel << ":" << frame;
        }
    }
}

// An export that renders far faster than real time fills the FIFO over and over; with a writer that keeps
// up, the render never drops a block, and the file holds the whole song.
TEST (CaptureCompleteness, AFastOfflineRenderLongerThanTheFifoIsWrittenWhole)
{
    CaptureRig rig (CaptureRig::Options { .fifoSeconds = 3.0 });
    rig.engine.setAutoArm (true);

    const auto renderStart = rig.framesFed;
    constexpr int blocks = 2000; // over 20 s of audio through a FIFO of 3 s, as Velmora Lanecast has
    rig.feedMany (blocks, 512, HostPosition { .offline = true });
    rig.feed (512, HostPosition { .offline = false });
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

    const auto result = rig.engine.getResult();
    EXPECT_FALSE (result.droppedAudio);
    ASSERT_EQ (result.samples, blocks * 512);

    const ReadWav wav (result.file);
    ASSERT_EQ (wav.audio.getNumSamples(), blocks * 512);

    for (int channel = 0; channel < 2; ++channel)
        for (int frame = 0; frame < blocks * 512; frame += 97)
            ASSERT_NEAR (wav.audio.getSample (channel, frame), CaptureRig::signalAt (channel, renderStart + frame),
                         lsb24)
                << channel << ":" << frame;
}
