#include "tests/capture/CaptureRig.h"
#include "tests/support/HeldCaptureWriters.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // The finished capture holds exactly the frames fed from its start, none dropped; every step-th frame of
    // them is compared with what was fed.
    testing::AssertionResult holdsWhatWasFed (const CaptureEngine::Result& result, juce::int64 start, int frames,
                                              int step = 1)
    {
        if (result.droppedAudio)
            return testing::AssertionFailure() << "the capture dropped audio";

        if (result.samples != frames)
            return testing::AssertionFailure() << "the result counts " << result.samples << " frames";

        const ReadWav wav (result.file);

        if (wav.audio.getNumSamples() != frames)
            return testing::AssertionFailure() << "the file holds " << wav.audio.getNumSamples() << " frames";

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int frame = 0; frame < frames; frame += step)
            {
                const auto written = wav.audio.getSample (channel, frame);
                const auto fed = CaptureRig::signalAt (channel, start + frame);

                if (std::abs (written - fed) > lsb24)
                    return testing::AssertionFailure()
                           << channel << ":" << frame << " holds " << written << " instead of " << fed;
            }
        }

        return testing::AssertionSuccess();
    }
} // namespace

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
            EXPECT_TRUE (holdsWhatWasFed (rig.engine.getResult(), captureStart, blocks * 512));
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
    EXPECT_TRUE (holdsWhatWasFed (rig.engine.getResult(), renderStart, blocks * 512, 97));
}

// During an export the audio thread waits inside the host's call for room in a full FIFO. A writer held up
// for longer than a host is given to call again must neither lose audio nor look like a host that stopped:
// the engine says it is waiting, and stamps the block when it leaves.
TEST (CaptureCompleteness, AWriterHeldLongerThanTheHostStoppedLimitLosesNothing)
{
    CaptureRig rig (CaptureRig::Options { .fifoSeconds = 2.0 });
    HeldCaptureWriters held;
    rig.engine.arm();
    const auto captureStart = rig.framesFed;

    // The host's audio thread renders until a block finds the FIFO full, and stays in that call.
    std::atomic<bool> hostEnds { false };
    std::thread audioThread (
        [&]
        {
            for (int block = 0; block < 1000 && ! hostEnds.load(); ++block)
                rig.feed (512, HostPosition { .offline = true });
        });

    const auto waiting = MessagePump::runUntil ([&] { return rig.engine.isWaitingForRoom(); }, 20000);
    const auto stampBeforeWait = rig.engine.getLastCallbackMs();
    rig.test.clock.advance (2000.0); // longer than a host is given to call again
    const auto waitingAfterTheLimit = rig.engine.isWaitingForRoom();
    hostEnds = true;
    held.release();
    audioThread.join();
    ASSERT_TRUE (waiting);

    EXPECT_TRUE (waitingAfterTheLimit) << "the wait ended before the writer was released";
    EXPECT_FALSE (rig.engine.isWaitingForRoom());
    EXPECT_EQ (rig.engine.getLastCallbackMs(), rig.test.clock.getMillisecondCounter())
        << "the block that waited keeps the stamp of before its wait (" << stampBeforeWait << ")";
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    // The host goes on and ends the export itself.
    rig.feedMany (10, 512, HostPosition { .offline = true });
    const auto fed = (int) (rig.framesFed - captureStart);
    rig.stopTransport();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));
    EXPECT_TRUE (holdsWhatWasFed (rig.engine.getResult(), captureStart, fed, 7));
}
