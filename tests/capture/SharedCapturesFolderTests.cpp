/*
 * Checks that capture engines sharing one test environment, and so one captures folder and one
 * clock, never write two captures to the same file, and that a name already taken in the folder is
 * passed over, not overwritten. TwoInstances builds two engines on one TestEnvironment, each
 * filling its blocks with its own constant level. Each round arms both engines, feeds them in
 * turn, ends with an unplayed block, and pumps messages until each engine is finished. It then
 * reads every file back to check its length and its level.
 */
#include "tests/capture/CaptureRig.h"
#include "shared/capture/CapturesFolder.h"

#include <gtest/gtest.h>

namespace
{
    /** Two Mixvane instances, in one DAW or in two, that share the captures folder and the clock's second,
        each fed a level of its own.
    */
    struct TwoInstances
    {
        // An engine prepared for 48 kHz stereo, fed blocks that hold only this instance's level.
        struct Instance
        {
            explicit Instance (const Environment& environment, float levelToUse)
                : level (levelToUse)
                , engine (10.0, environment)
            {
                engine.prepare (48000.0, 2);
            }

            // Fills both channels with the constant level so that every sample in a file shows
            // which instance wrote it. Called with playing false after playing blocks, this ends a
            // capture in the test below.
            void feed (bool playing)
            {
                juce::AudioBuffer<float> buffer (2, blockFrames);

                for (int channel = 0; channel < 2; ++channel)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), level, blockFrames);

                const auto noPosition = std::numeric_limits<juce::int64>::min();
                // The position is the lowest int64 and the ppq argument is NaN.
                engine.process (buffer, playing, false, -1.0, noPosition, std::nan (""), 0.0);
            }

            const float level;
            CaptureEngine engine;
        };

        static constexpr int blockFrames = 512;
        // Four blocks of 512 frames, so each file must hold 2048 frames.
        static constexpr int blocksPerCapture = 4;

        TestEnvironment test;
        Instance first { test, 0.25f };
        // The two levels differ in sign and size, so a file holding any of the other instance's
        // audio fails the min/max check.
        Instance second { test, -0.5f };
    };
} // namespace

TEST (SharedCapturesFolder, CapturesOfTwoInstancesInTheSameSecondNeverShareAFile)
{
    TwoInstances instances;
    std::set<juce::File> files;

    // Armed together, both writers wake in step and name their files at the same moment.
    for (int pair = 0; pair < 60; ++pair)
    {
        SCOPED_TRACE (pair);

        // Both engines are armed before either is fed, so their captures start and are named in
        // the same clock second.
        for (auto* instance : { &instances.first, &instances.second })
            instance->engine.arm();

        // Blocks are fed alternately, so both captures are open at the same time.
        for (int block = 0; block < TwoInstances::blocksPerCapture; ++block)
            for (auto* instance : { &instances.first, &instances.second })
                instance->feed (true);

        for (auto* instance : { &instances.first, &instances.second })
            instance->feed (false);

        for (auto* instance : { &instances.first, &instances.second })
        {
            auto& engine = instance->engine;
            // Pumps the message loop until the engine reports finished; the result is only read
            // after that.
            ASSERT_TRUE (MessagePump::runUntil ([&engine] { return engine.state.load() == CaptureEngine::finished; }));

            const auto result = engine.getResult();
            // insert returns false for a file already seen, so two captures written to one file
            // fail here, naming the file.
            EXPECT_TRUE (files.insert (result.file).second) << result.file.getFileName();
            engine.acknowledgeResult (false);

            // The whole capture of this instance, and nothing of the other's.
            const ReadWav wav (result.file);
            ASSERT_TRUE (wav.valid) << result.file.getFileName();
            ASSERT_EQ (wav.audio.getNumSamples(), TwoInstances::blocksPerCapture * TwoInstances::blockFrames);

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto range = wav.audio.findMinMax (channel, 0, wav.audio.getNumSamples());
                // Both the minimum and the maximum lie within one 24-bit step of this instance's
                // level, so the file holds nothing but that constant.
                EXPECT_NEAR (range.getStart(), instance->level, lsb24);
                EXPECT_NEAR (range.getEnd(), instance->level, lsb24);
            }
        }
    }

    const auto captures = instances.test.folders.getCapturesFolder();
    // The folder holds exactly as many WAV files as distinct results (120 after 60 pairs), so no
    // capture left a file besides the one it reported.
    EXPECT_EQ (captures.findChildFiles (juce::File::findFiles, false, "*.wav").size(), (int) files.size());
}

TEST (SharedCapturesFolder, ANameThatIsTakenIsNeverReplaced)
{
    // A bounce that another process has just created, and a folder where that second's first two names are taken.
    CaptureRig rig;
    const auto folder = rig.getCapturesFolder();
    // The base name that a capture started now would take.
    const auto name = CapturesFolder::getCaptureFileName (rig.test.clock.getCurrentTime());
    const auto taken = folder.getChildFile (name);
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (taken.replaceWithText ("another instance's bounce"));
    // "X.wav" becomes "X(2).wav", taken here by a directory rather than a file.
    ASSERT_TRUE (folder.getChildFile (name.dropLastCharacters (4) + "(2).wav").createDirectory());

    rig.engine.arm();
    rig.feedMany (3, 512);
    rig.stopTransport();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

    // The plain name is taken by a file and "(2)" by a directory, so the capture must go to "(3)".
    EXPECT_EQ (rig.engine.getResult().file, folder.getChildFile (name.dropLastCharacters (4) + "(3).wav"));
    EXPECT_EQ (ReadWav (rig.engine.getResult().file).audio.getNumSamples(), 3 * 512);
    // The other process's file keeps its text, so it was neither replaced nor written into.
    EXPECT_EQ (taken.loadFileAsString(), "another instance's bounce");
}
