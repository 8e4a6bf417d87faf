/*
 * Tests a preview player that, once loaded and playing, replaces each audio block with samples of
 * a file read ahead on another thread, and otherwise leaves the DAW input untouched. The fixture
 * prepares the player for 64-sample blocks at 48 kHz and writes 24-bit WAV files whose samples
 * form a ramp unique per frame and channel. It pulls blocks prefilled with a level the preview
 * never produces, so every sample shows whether it came from the input, the file or silence.
 * Because the read-ahead thread may not have read the file's start yet, pulls from the start first
 * skip leading silence.
 */
#include "mixvane/core/PreviewPlayer.h"
#include "tests/support/CorruptCaptureFiles.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace
{
    constexpr int blockSize = 64;
    constexpr float inputLevel = -0.75f; // what the DAW feeds in; the preview never produces it

    // Files stay within one read-ahead chunk, so a pull either finds its samples or finds none yet.
    constexpr int fileFrames = 2000;

    /** Exactly representable in 24 bits, never zero, different for every frame and channel. */
    float rampAt (int frame, int channel)
    {
        // Results lie between 100000 / 2^23 ≈ 0.0119 and about 0.489 and are always positive;
        // frame 1 on channel 0 gives 107919 / 8388608 ≈ 0.01286.
        return (float) (100000 + (frame * 7919 + channel * 104729) % 4000000) / 8388608.0f;
    }

    bool isOpenInThisProcess (const juce::File& file)
    {
        std::error_code error;

        // Lists this process's open descriptors under Linux's /proc; if the folder cannot be read,
        // the error code leaves the loop empty and the answer is false.
        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
            if (std::filesystem::read_symlink (entry.path(), error) == file.getFullPathName().toStdString())
                return true;

        return false;
    }

    class PreviewPlayerTest : public ::testing::Test
    {
    protected:
        // Every test runs at 48000 Hz with 64-sample blocks.
        void SetUp() override { player.prepareToPlay (blockSize, 48000.0); }

        juce::File writeWav (const juce::String& name, double sampleRate, int channels, int frames,
                             const std::function<float (int, int)>& sampleAt)
        {
            const auto file = folder.getChildFile (name);
            auto stream = file.createOutputStream();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, {}, 0));

            // Returns an empty File when no writer is made; the stream is then still owned here
            // and is freed.
            if (writer == nullptr)
                return {};

            // Once the writer exists it owns the stream, so the unique_ptr has to give it up.
            stream.release();
            juce::AudioBuffer<float> audio (channels, frames);

            for (int channel = 0; channel < channels; ++channel)
                for (int frame = 0; frame < frames; ++frame)
                    audio.setSample (channel, frame, sampleAt (frame, channel));

            // The writer is destroyed on return, which completes the file before a test loads it.
            writer->writeFromAudioSampleBuffer (audio, 0, frames);
            return file;
        }

        juce::File writeRamp (const juce::String& name, int channels = 2)
        {
            return writeWav (name, 48000.0, channels, fileFrames, rampAt);
        }

        /** One block of the audio thread: the input, replaced by the preview while it plays. */
        juce::AudioBuffer<float> pullBlock (int channels = 2)
        {
            juce::AudioBuffer<float> block (channels, blockSize);

            for (int channel = 0; channel < channels; ++channel)
                juce::FloatVectorOperations::fill (block.getWritePointer (channel), inputLevel, blockSize);

            // Records whether renderNextBlock replaced the input.
            lastPullReplacedInput = player.renderNextBlock (block);
            return block;
        }

        /** The first channel of the next blocks until count samples have come. */
        std::vector<float> pullSamples (int count)
        {
            std::vector<float> samples;

            // Pulls whole blocks and then trims the surplus: asking for 10 samples still pulls one
            // 64-sample block.
            while ((int) samples.size() < count)
            {
                const auto block = pullBlock();
                samples.insert (samples.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            }

            samples.resize ((size_t) count);
            return samples;
        }

        /** Like pullSamples, but first skips the silence of pulls that came before the read-ahead
            thread had read the file's start (those do not move the preview on).
        */
        std::vector<float> pullSamplesFromStart (int count)
        {
            std::vector<float> samples;

            // Pulls until a block holds a non-zero sample, up to 5000 tries with a 1 ms sleep
            // after each silent block. While playing, samples not yet read come out as 0, and the
            // ramp is never zero, so the first non-zero sample is the file's frame 0.
            for (int attempt = 0; attempt < 5000 && samples.empty(); ++attempt)
            {
                const auto block = pullBlock();
                const auto* first = block.getReadPointer (0);
                const auto* firstSound =
                    std::find_if (first, first + blockSize, [] (float sample) { return sample != 0.0f; });

                // Keeps the block from its first sound onward; an all-silent block leaves samples
                // empty.
                samples.assign (firstSound, first + blockSize);

                if (samples.empty())
                    juce::Thread::sleep (1);
            }

            // Tops up with further pulls when the first sound came late in a block.
            const auto rest = pullSamples (juce::jmax (0, count - (int) samples.size()));
            samples.insert (samples.end(), rest.begin(), rest.end());
            samples.resize ((size_t) count);
            return samples;
        }

        // Compares the first channel only, with a 1e-6 tolerance; the ASSERT stops at the first
        // mismatch.
        static void expectRamp (const std::vector<float>& samples, int firstFrame)
        {
            for (size_t i = 0; i < samples.size(); ++i)
                ASSERT_NEAR (samples[i], rampAt (firstFrame + (int) i, 0), 1.0e-6f)
                    << "at frame " << firstFrame + (int) i;
        }

        static bool isFilledWith (const juce::AudioBuffer<float>& block, float value)
        {
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    if (block.getSample (channel, i) != value)
                        return false;

            return true;
        }

        /** Everything the preview plays from its first sound until it reports its end (first channel). */
        std::vector<float> pullFromStartToEnd()
        {
            auto samples = pullSamplesFromStart (blockSize);

            // Up to 100 more blocks (6400 samples), more than the 2000-frame file needs even after
            // resampling.
            for (int pulls = 0; pulls < 100 && ! player.hasFinished(); ++pulls)
            {
                const auto more = pullSamples (blockSize);
                samples.insert (samples.end(), more.begin(), more.end());
            }

            EXPECT_TRUE (player.hasFinished());
            return samples;
        }

        TemporaryFolder folder;
        PreviewPlayer player;
        bool lastPullReplacedInput = false;
    };
} // namespace

TEST_F (PreviewPlayerTest, NothingLoadedPassesTheInputThrough)
{
    EXPECT_FALSE (player.isPlaying());
    EXPECT_FALSE (player.hasFinished());
    EXPECT_TRUE (isFilledWith (pullBlock(), inputLevel));
    EXPECT_FALSE (lastPullReplacedInput);
}

TEST_F (PreviewPlayerTest, PauseAndPlayContinueWhereThePreviewPaused)
{
    player.load (writeRamp ("bounce.wav"));
    EXPECT_TRUE (isFilledWith (pullBlock(), inputLevel)) << "loading alone must not replace the input";

    player.play();
    // A ramp from frame 0 shows that playback starts at the file's start.
    expectRamp (pullSamplesFromStart (10 * blockSize), 0);

    player.stop();
    EXPECT_FALSE (player.isPlaying());

    // While stopped, every block is the input, and these pulls do not move the preview on.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (isFilledWith (pullBlock(), inputLevel));

    player.play();
    // Resumes at frame 640, where the first 10 blocks left off, so no skipping of leading silence
    // is needed.
    expectRamp (pullSamples (10 * blockSize), 10 * blockSize);
}

TEST_F (PreviewPlayerTest, ThePreviewEndsInSilenceAndPlaysAgainFromTheStart)
{
    player.load (writeRamp ("bounce.wav"));
    player.play();
    auto played = pullFromStartToEnd();
    // Whole blocks are collected, so the silence after frame 2000 is cut off before comparing.
    ASSERT_GE (played.size(), (size_t) fileFrames);
    played.resize (fileFrames);
    expectRamp (played, 0);

    // Still playing until the panel notices the end: the output is silence, not the input.
    EXPECT_TRUE (player.isPlaying());
    const auto afterEnd = pullBlock();
    EXPECT_TRUE (lastPullReplacedInput);
    EXPECT_TRUE (isFilledWith (afterEnd, 0.0f));

    player.stop();
    EXPECT_TRUE (isFilledWith (pullBlock(), inputLevel));

    player.play();
    // Playing again clears the finished state and restarts at frame 0.
    EXPECT_FALSE (player.hasFinished());
    expectRamp (pullSamplesFromStart (4 * blockSize), 0);
}

TEST_F (PreviewPlayerTest, UnloadWhilePlayingReturnsToTheInputAndReleasesTheFile)
{
    const auto file = writeRamp ("bounce.wav");
    player.load (file);
    player.play();
    pullSamplesFromStart (4 * blockSize);
    // Confirms the file is held open while playing, so the check after unload means something.
    ASSERT_TRUE (isOpenInThisProcess (file));

    player.unload();

    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (isFilledWith (pullBlock(), inputLevel));
    EXPECT_FALSE (isOpenInThisProcess (file));
    // Deleting must succeed once the player has let go of the file.
    EXPECT_TRUE (file.deleteFile());

    // Nothing left to play: the output is silence, and nothing crashes.
    player.play();
    EXPECT_TRUE (isFilledWith (pullBlock(), 0.0f));
    EXPECT_FALSE (player.hasFinished());
}

TEST_F (PreviewPlayerTest, LoadingAnotherFileStopsAndPlaysItFromItsStart)
{
    player.load (writeRamp ("first.wav"));
    player.play();
    pullSamplesFromStart (8 * blockSize);

    // The second file's ramp starts at frame 500, so its output can be told apart from the first
    // file's.
    player.load (writeWav ("second.wav", 48000.0, 2, fileFrames,
                           [] (int frame, int channel) { return rampAt (frame + 500, channel); }));
    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (isFilledWith (pullBlock(), inputLevel));

    player.play();
    expectRamp (pullSamplesFromStart (4 * blockSize), 500);
}

TEST_F (PreviewPlayerTest, AFileThatCannotBeReadPlaysSilence)
{
    const auto notAudio = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("this is not a WAV file"));

    // A missing file and a text file named .wav must both play silence and never finish.
    for (const auto& file : { folder.getChildFile ("sent meanwhile.wav"), notAudio })
    {
        SCOPED_TRACE (file.getFileName());
        player.load (file);
        player.play();

        EXPECT_TRUE (player.isPlaying());
        EXPECT_TRUE (isFilledWith (pullBlock(), 0.0f));
        EXPECT_TRUE (lastPullReplacedInput);
        EXPECT_FALSE (player.hasFinished());

        player.unload();
    }
}

// A loaded file of four frames would reach its end within the first block at any of these rates.
TEST_F (PreviewPlayerTest, AFileWhoseHeaderNoCaptureHasLoadsNothing)
{
    for (const auto& testCase : CorruptCaptureFiles::cases())
    {
        SCOPED_TRACE (testCase.description);
        player.load (CorruptCaptureFiles::write (folder.getChildFile ("corrupt.wav"), testCase));
        player.play();

        // Two silent blocks without a finish show that nothing was loaded, given the four-frame
        // reasoning above.
        EXPECT_TRUE (isFilledWith (pullBlock(), 0.0f));
        EXPECT_TRUE (isFilledWith (pullBlock(), 0.0f));
        EXPECT_FALSE (player.hasFinished());

        player.unload();
    }
}

TEST_F (PreviewPlayerTest, AMonoBounceFillsBothSides)
{
    player.load (writeRamp ("mono.wav", 1));
    player.play();
    pullSamplesFromStart (blockSize);

    // Pulled after the first sound, so both channels lie fully inside the file.
    const auto block = pullBlock();

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (block.getSample (1, i), block.getSample (0, i));

    // Checks that the block is the preview, not the input copied to both sides.
    EXPECT_NE (block.getSample (1, 0), inputLevel);
}

TEST_F (PreviewPlayerTest, A44100FileInA48000SessionPlaysAtItsOwnPitchAndLength)
{
    constexpr double fileRate = 44100.0;
    constexpr double sessionRate = 48000.0;
    constexpr double frequency = 441.0;

    // A 441 Hz cosine at 44100 Hz repeats every 100 file frames.
    player.load (writeWav (
        "bounce 44k.wav", fileRate, 2, fileFrames,
        [] (int frame, int)
        { return 0.5f * (float) std::cos (juce::MathConstants<double>::twoPi * frequency * frame / fileRate); }));
    player.play();

    const auto samples = pullFromStartToEnd();
    // 2000 frames at 44100 Hz last 2000 × 48000 / 44100 ≈ 2176.9 session samples; the tolerance of
    // 72 allows for collecting whole blocks.
    EXPECT_NEAR ((double) samples.size(), fileFrames * sessionRate / fileRate, blockSize + 8);

    // The period between rising zero crossings, away from the filter's start-up.
    std::vector<double> crossings;

    for (size_t i = 200; i < samples.size(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            crossings.push_back ((double) (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));

    ASSERT_GE (crossings.size(), 10u);
    // Averages from the first crossing to the last; at 48000 Hz a 441 Hz period is about 108.84
    // samples, and it must match within half a sample.
    const auto period = (crossings.back() - crossings.front()) / (double) (crossings.size() - 1);
    EXPECT_NEAR (period, sessionRate / frequency, 0.5);
}
