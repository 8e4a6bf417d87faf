#include "shared/capture/Wav24Writer.h"

#include "tests/support/JuceWavBytes.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    juce::MemoryBlock writeWithOurs (const std::vector<std::vector<float>>& channels, double sampleRate,
                                     int pieceFrames, float& peak)
    {
        juce::MemoryBlock bytes;
        const auto frames = (int) channels.front().size();

        {
            Wav24Writer writer (std::make_unique<juce::MemoryOutputStream> (bytes, false), sampleRate,
                                (int) channels.size());

            for (int done = 0; done < frames; done += pieceFrames)
            {
                const float* pointers[2] = { channels.front().data() + done, channels.back().data() + done };
                EXPECT_TRUE (writer.write (pointers, juce::jmin (pieceFrames, frames - done), peak));
            }
        }

        return bytes;
    }

    float signalAt (int channel, int frame)
    {
        // Over the whole range and past it, now and then exactly at the clip points or not a number.
        if (frame % 97 == 13)
            return std::numeric_limits<float>::quiet_NaN();

        if (frame % 89 == 7)
            return channel == 0 ? 1.0f : -1.0f;

        return 1.3f * std::sin (0.001f * (float) frame * (float) (channel + 3));
    }

    struct FileCase
    {
        const char* name;
        int channels;
        int frames;
        double sampleRate;
        int pieceFrames;
    };

    class Wav24WriterFiles : public testing::TestWithParam<FileCase>
    {
    };

    /** What a HeadKeepingStream saw, outliving the stream, which its writer owns and deletes. */
    struct KeptHead
    {
        static constexpr size_t keptBytes = 256;

        char head[keptBytes] {};
        juce::int64 length = 0;
    };

    /** Keeps only the head of what is written to it, and the length, so that files past 4 GB cost no
        memory.
    */
    class HeadKeepingStream : public juce::OutputStream
    {
    public:
        explicit HeadKeepingStream (KeptHead& keptToFill)
            : kept (keptToFill)
        {
        }

        void flush() override {}

        bool setPosition (juce::int64 newPosition) override
        {
            position = newPosition;
            return true;
        }

        juce::int64 getPosition() override { return position; }

        bool write (const void* data, size_t bytes) override
        {
            const auto start = (size_t) position;

            for (auto offset = start; offset < KeptHead::keptBytes && offset < start + bytes; ++offset)
                kept.head[offset] = static_cast<const char*> (data)[offset - start];

            position += (juce::int64) bytes;
            kept.length = juce::jmax (kept.length, position);
            return true;
        }

    private:
        KeptHead& kept;
        juce::int64 position = 0;
    };

    struct LargeCase
    {
        const char* name;
        int channels;
        juce::int64 frames;
        bool rf64;
    };

    class Wav24WriterLargeFiles : public testing::TestWithParam<LargeCase>
    {
    };
} // namespace

// Mono and stereo, odd and even lengths (a mono file of odd length pads its data), pieces that do not
// divide it, rates of every kind: the file is JUCE's WAV writer's, byte for byte, and the peak is the
// largest magnitude that is a number.
TEST_P (Wav24WriterFiles, WritesJucesWavFileByteForByte)
{
    const auto& testCase = GetParam();
    std::vector<std::vector<float>> channels ((size_t) testCase.channels,
                                              std::vector<float> ((size_t) testCase.frames));
    auto expectedPeak = 0.0f;

    for (int channel = 0; channel < testCase.channels; ++channel)
    {
        for (int frame = 0; frame < testCase.frames; ++frame)
        {
            const auto sample = signalAt (channel, frame);
            channels[(size_t) channel][(size_t) frame] = sample;
            expectedPeak = std::isnan (sample) ? expectedPeak : std::max (expectedPeak, std::abs (sample));
        }
    }

    auto peak = 0.0f;
    const auto ours = writeWithOurs (channels, testCase.sampleRate, testCase.pieceFrames, peak);
    const auto juces = writeWithJuce (channels, testCase.sampleRate);

    ASSERT_EQ (ours.getSize(), juces.getSize());
    EXPECT_TRUE (ours == juces);
    EXPECT_EQ (peak, expectedPeak);
}

INSTANTIATE_TEST_SUITE_P (Wav24Writer, Wav24WriterFiles,
                          testing::Values (FileCase { "Empty", 2, 0, 48000.0, 512 },
                                           FileCase { "MonoOneFrame", 1, 1, 48000.0, 512 },
                                           FileCase { "MonoOddLength", 1, 40001, 44100.0, 512 },
                                           FileCase { "MonoEvenLength", 1, 40000, 96000.0, 4096 },
                                           FileCase { "StereoOddLength", 2, 40001, 48000.0, 333 },
                                           FileCase { "StereoPastOneBlock", 2, 70001, 48000.0, 70001 },
                                           FileCase { "FractionalRate", 2, 1001, 44099.7, 100 },
                                           FileCase { "HighestRate", 1, 777, 768000.0, 1000 }),
                          NamedAfterCase());

// Silence writes zero bytes, as the writer writes zeros.
TEST (Wav24Writer, WritesSilenceAsZeros)
{
    const std::vector<std::vector<float>> silence (2, std::vector<float> (20001, 0.0f));
    juce::MemoryBlock ours;

    {
        Wav24Writer writer (std::make_unique<juce::MemoryOutputStream> (ours, false), 48000.0, 2);
        EXPECT_TRUE (writer.writeSilence (20000));
        EXPECT_TRUE (writer.writeSilence (1));
    }

    EXPECT_TRUE (ours == writeWithJuce (silence, 48000.0));
}

// Past 4 GB of data the header becomes RF64 with a ds64 chunk and an extensible format when the file
// closes; just below, it stays RIFF with its sizes as 32 bits. Both writers write the same silence into
// streams that keep only the head: the heads and lengths are equal.
TEST_P (Wav24WriterLargeFiles, WritesJucesHeaderAroundFourGigabytes)
{
    const auto& testCase = GetParam();
    constexpr int pieceFrames = 1 << 20;
    KeptHead ours, juces;
    const std::vector<int> zeros (pieceFrames, 0);
    const int* pointers[3] = { zeros.data(), zeros.data(), nullptr };

    {
        Wav24Writer writer (std::make_unique<HeadKeepingStream> (ours), 48000.0, testCase.channels);
        std::unique_ptr<juce::AudioFormatWriter> juceWriter (juce::WavAudioFormat().createWriterFor (
            new HeadKeepingStream (juces), 48000.0, (unsigned int) testCase.channels, 24, {}, 0));

        for (auto left = testCase.frames; left > 0; left -= pieceFrames)
        {
            const auto frames = (int) juce::jmin ((juce::int64) pieceFrames, left);
            ASSERT_TRUE (writer.writeSilence (frames));
            ASSERT_TRUE (juceWriter->write (pointers, frames));
        }
    }

    const auto dataBytes = testCase.frames * testCase.channels * 3;
    EXPECT_EQ (ours.length, 104 + dataBytes + (dataBytes & 1));
    EXPECT_EQ (ours.length, juces.length);
    EXPECT_EQ (std::memcmp (ours.head, juces.head, KeptHead::keptBytes), 0);
    EXPECT_EQ (juce::String (ours.head, 4), testCase.rf64 ? "RF64" : "RIFF");
}

// 4 GB is 0x100000000 bytes: 715827882.67 stereo frames, 1431655765.33 mono ones.
INSTANTIATE_TEST_SUITE_P (Wav24Writer, Wav24WriterLargeFiles,
                          testing::Values (LargeCase { "StereoJustBelowFourGigabytes", 2, 715827882, false },
                                           LargeCase { "StereoJustPastFourGigabytes", 2, 715827883, true },
                                           LargeCase { "MonoOddLengthPastFourGigabytes", 1, 1431655767, true }),
                          NamedAfterCase());
