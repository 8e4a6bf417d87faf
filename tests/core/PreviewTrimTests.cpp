/*
 * Checks that aligning a finished bounce to a stem that started later trims the bounce, and that a
 * preview playing it is stopped with the same file still loaded. A helper pushes sine blocks that
 * carry the host position through the capture engine, one fake-clock step per block, then sends
 * one more block through the rig. The test arms the engine, plays two seconds, publishes a stem,
 * plays the result in a preview attached to the controller, and aligns.
 */
#include "tests/core/ControllerRig.h"

namespace
{
    /** Playback blocks that carry the host's position, so the bounce's timeline is complete. */
    void playFrom (ControllerRig& rig, juce::int64 startPosition, juce::int64 frames)
    {
        juce::AudioBuffer<float> buffer (2, ControllerRig::blockFrames);

        // Runs in whole blocks, so the frames played are `frames` rounded up to a multiple of
        // blockFrames.
        for (juce::int64 done = 0; done < frames; done += ControllerRig::blockFrames)
        {
            // The phase comes from done + frame, so the wave runs on across block edges instead of
            // restarting.
            for (int channel = 0; channel < 2; ++channel)
                for (int frame = 0; frame < ControllerRig::blockFrames; ++frame)
                    buffer.setSample (channel, frame, 0.5f * (float) std::sin ((double) (done + frame) * 0.05));

            rig.environment.clock.advance (ControllerRig::realTimeBlockMs);
            const auto position = startPosition + done;
            // Seconds and sample position come from the same value, so each block's timeline
            // continues exactly from the last.
            rig.engine.process (buffer, true, false, (double) position / ControllerRig::sampleRate, position,
                                std::numeric_limits<double>::quiet_NaN(), 0.0);
        }

        // The test waits for the finished state only after this extra block.
        rig.feed (ControllerRig::blockFrames, false, false, 0.0f, ControllerRig::realTimeBlockMs);
    }
} // namespace

TEST (PreviewTrim, TheBounceIsTrimmedOnlyWithThePreviewReleasedAndThenLoadedAgain)
{
    ControllerRig rig;
    rig.autoSend = false;
    rig.link.currentCaptureId = 0x51;
    rig.engine.arm();
    playFrom (rig, 0, ControllerRig::framesOf (2.0));
    ASSERT_TRUE (rig.waitForEngine (CaptureEngine::finished));

    const auto before = rig.engine.getResult();
    ASSERT_TRUE (before.timelineComplete);

    // The stem started a tenth of a second after the bounce: the bounce is trimmed to it.
    rig.publishStem (0, rig.link.currentCaptureId, "Drums", linkSlotDone, before.samples - 4800,
                     (int) ControllerRig::sampleRate, 4800);

    PreviewPlayer preview;
    preview.prepareToPlay (ControllerRig::blockFrames, ControllerRig::sampleRate);
    preview.load (before.file);
    preview.play();
    rig.controller.preview = &preview;

    ASSERT_TRUE (rig.controller.alignToStemTakes (rig.controller.getEngineTakeId()).applied);

    // The stem is published 4800 frames shorter and with 4800 as its last argument, and the bounce
    // is expected to lose exactly those 4800 frames: before.samples - 4800.
    EXPECT_EQ (rig.engine.getResult().samples, before.samples - 4800);
    EXPECT_EQ (preview.getLoadedFile(), before.file);
    // The file stays loaded while playback stops.
    EXPECT_FALSE (preview.isPlaying()) << "the preview stopped for the trim and waits to be played again";

    rig.engine.acknowledgeResult (true);
}
