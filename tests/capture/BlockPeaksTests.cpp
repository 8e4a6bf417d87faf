#include "shared/capture/BlockPeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    float naiveMagnitude (const float* samples, int count)
    {
        auto largest = 0.0f;

        for (int index = 0; index < count; ++index)
            if (! std::isnan (samples[index]))
                largest = std::max (largest, std::abs (samples[index]));

        return largest;
    }
} // namespace

// Lengths around every width the scan works in, from an unaligned start: the wide loops and the rest.
TEST (BlockPeaks, FindsTheLargestMagnitudeAndCopiesExactlyAtEveryLength)
{
    juce::Random random (7);

    for (const auto count : { 0, 1, 3, 4, 15, 16, 17, 31, 32, 33, 63, 64, 65, 511, 512, 513, 1000 })
    {
        SCOPED_TRACE (count);
        std::vector<float> source ((size_t) count + 1), destination ((size_t) count + 1, -9.0f);

        for (auto& sample : source)
            sample = random.nextFloat() * 2.0f - 1.0f;

        // The loudest sample in a different place each time, negative, so the sign must be dropped.
        if (count > 0)
            source[1 + (size_t) random.nextInt (count)] = -1.5f;

        const auto* samples = source.data() + 1;
        EXPECT_EQ (BlockPeaks::findMagnitude (samples, count), naiveMagnitude (samples, count));
        const auto copied = BlockPeaks::copyAndFindMagnitude (destination.data() + 1, samples, count);
        EXPECT_EQ (copied, naiveMagnitude (samples, count));
        EXPECT_TRUE (std::equal (samples, samples + count, destination.data() + 1));
        EXPECT_EQ (destination[0], -9.0f);
    }
}

// Both channels of a block in one pass: each keeps its own peak, wherever it lies.
TEST (BlockPeaks, MeasuresEachOfTwoChannelsAtEveryLength)
{
    juce::Random random (11);

    for (const auto frames : { 1, 15, 16, 31, 32, 63, 64, 65, 127, 128, 129, 511, 512, 513, 1000 })
    {
        SCOPED_TRACE (frames);
        juce::AudioBuffer<float> buffer (2, frames);

        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < frames; ++frame)
                buffer.setSample (channel, frame, random.nextFloat() * 1.6f - 0.8f);

        buffer.setSample (0, random.nextInt (frames), -0.9f);
        buffer.setSample (1, random.nextInt (frames), 0.95f);

        const auto peaks = BlockPeaks::measure (buffer, 2);
        EXPECT_EQ (peaks.left, naiveMagnitude (buffer.getReadPointer (0), frames));
        EXPECT_EQ (peaks.right, naiveMagnitude (buffer.getReadPointer (1), frames));
    }
}

TEST (BlockPeaks, ASampleThatIsNotANumberIsNeverThePeak)
{
    for (const auto position : { 0, 7, 40, 99 })
    {
        SCOPED_TRACE (position);
        std::vector<float> samples (100, 0.25f);
        samples[50] = -0.5f;
        samples[(size_t) position] = std::numeric_limits<float>::quiet_NaN();

        EXPECT_EQ (BlockPeaks::findMagnitude (samples.data(), 100), 0.5f);
    }

    // In a stereo block, inside the wide loop and in the rest after it, in either channel.
    for (const auto position : { 0, 5, 300, 511, 515 })
    {
        SCOPED_TRACE (position);
        juce::AudioBuffer<float> buffer (2, 520);
        buffer.clear();
        buffer.setSample (0, 200, -0.5f);
        buffer.setSample (1, 400, 0.75f);
        buffer.setSample (position % 2, position, std::numeric_limits<float>::quiet_NaN());

        const auto peaks = BlockPeaks::measure (buffer, 2);
        EXPECT_EQ (peaks.left, 0.5f);
        EXPECT_EQ (peaks.right, 0.75f);
    }
}

TEST (BlockPeaks, MeasuresTheFirstTwoChannelsAndAClearedBufferAsSilence)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, -0.75f);
    buffer.setSample (1, 60, 0.5f);

    const auto stereo = BlockPeaks::measure (buffer, 2);
    EXPECT_EQ (stereo.left, 0.75f);
    EXPECT_EQ (stereo.right, 0.5f);

    const auto mono = BlockPeaks::measure (buffer, 1);
    EXPECT_EQ (mono.left, 0.75f);
    EXPECT_EQ (mono.right, 0.75f);

    buffer.clear();
    const auto cleared = BlockPeaks::measure (buffer, 2);
    EXPECT_EQ (cleared.left, 0.0f);
    EXPECT_EQ (cleared.right, 0.0f);
}
