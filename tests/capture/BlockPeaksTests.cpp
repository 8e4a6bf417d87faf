/*
 * Checks BlockPeaks' magnitude scans against a plain loop that takes the largest absolute value,
 * skips NaNs and starts from zero. The tests cover lengths around the scan widths and starts one
 * float past the start of an allocation. They check that the copying scan leaves the memory before
 * its destination alone and that each channel of a two-channel block keeps its own peak. They also
 * place NaNs at many positions and run every instruction set that isAvailable reports for this
 * processor. Results are compared exactly, so each scan must return the very float the loop finds.
 */
#include "shared/capture/BlockPeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // NaNs are skipped and the result starts at 0, so an empty or all-NaN block measures 0, and
    // -0.0 becomes +0 through std::abs.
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
    // A fixed seed draws the same samples on every run, so a failure repeats.
    juce::Random random (7);

    for (const auto count : { 0, 1, 3, 4, 15, 16, 17, 31, 32, 33, 63, 64, 65, 511, 512, 513, 1000 })
    {
        SCOPED_TRACE (count);
        // One extra float lets the scan start at index 1, off the allocation's alignment, and
        // destination[0] holds -9 as a guard the copy must not overwrite.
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

        // -0.9 and 0.95 exceed the random range of -0.8 to 0.8 and sit at independent positions,
        // so a scan that mixed up the two channels' peaks would fail.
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
        // Position 50 is not in the list, so -0.5 always survives and 0.5 stays the expected peak
        // whichever 0.25 sample the NaN replaces.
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
        // position % 2 picks the channel, so even positions put the NaN on the left and odd ones
        // on the right; 511 and 515 lie near the end of the 520 frames.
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

    // With one channel, right repeats left, so a mono block reports its peak on both sides.
    const auto mono = BlockPeaks::measure (buffer, 1);
    EXPECT_EQ (mono.left, 0.75f);
    EXPECT_EQ (mono.right, 0.75f);

    buffer.clear();
    // A cleared buffer must measure exactly 0 on both sides, the same as the reference's starting
    // value.
    const auto cleared = BlockPeaks::measure (buffer, 2);
    EXPECT_EQ (cleared.left, 0.0f);
    EXPECT_EQ (cleared.right, 0.0f);
}

// Every way of scanning that this processor can run, against the plain loop, for inputs that are not
// ordinary samples: signalling and quiet NaNs anywhere in a lane (also right after its largest sample),
// infinities, negative zero and denormals.
TEST (BlockPeaks, EveryInstructionSetGivesThePlainLoopsAnswer)
{
    using InstructionSet = BlockPeaks::InstructionSet;
    const auto signallingNaN = std::numeric_limits<float>::signaling_NaN();
    const auto quietNaN = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    const auto denormal = std::numeric_limits<float>::denorm_min();

    struct Placed
    {
        int index;
        float value;
    };

    struct Case
    {
        const char* name;
        int frames;
        float filling;
        std::vector<Placed> samples; // the same in both channels
    };

    // In most cases the NaN sits a multiple of 64 frames after a larger sample: 0 and 64, 3 with
    // 67 and 131, 17 and 81, 5 and 69. The case names call that the same lane.
    const Case cases[] = {
        { "largest then a signalling NaN in its lane", 128, 0.25f, { { 0, 0.9f }, { 64, signallingNaN } } },
        { "largest then a quiet NaN in its lane", 128, 0.25f, { { 0, 0.9f }, { 64, quietNaN } } },
        { "a signalling NaN first", 256, 0.25f, { { 0, signallingNaN }, { 200, -0.5f } } },
        { "signalling NaNs in a row", 192, 0.25f, { { 3, -0.75f }, { 67, signallingNaN }, { 131, signallingNaN } } },
        { "a signalling NaN in the rest", 100, 0.25f, { { 10, 0.5f }, { 99, signallingNaN } } },
        { "a negative signalling NaN", 128, 0.25f, { { 17, 0.8f }, { 81, -signallingNaN } } },
        { "an infinity", 128, 0.25f, { { 5, -infinity }, { 69, signallingNaN } } },
        { "only NaNs", 130, quietNaN, { { 0, signallingNaN }, { 64, signallingNaN }, { 129, signallingNaN } } },
        { "negative zero and denormals", 96, denormal, { { 0, -0.0f }, { 70, -denormal * 3.0f } } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        std::vector<float> block ((size_t) testCase.frames, testCase.filling);

        for (const auto& placed : testCase.samples)
            block[(size_t) placed.index] = placed.value;

        // The reference gives 0.9, 0.9, 0.5, 0.75, 0.5, 0.8, infinity, 0 for the all-NaN block and
        // three times the smallest denormal for the last case, since NaNs never count.
        const auto expected = naiveMagnitude (block.data(), testCase.frames);

        juce::AudioBuffer<float> buffer (2, testCase.frames);

        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, block.data(), testCase.frames);

        for (const auto instructions :
             { InstructionSet::portable, InstructionSet::sse, InstructionSet::avx, InstructionSet::avx512 })
        {
            // Instruction sets this processor cannot run are skipped rather than failed.
            if (! BlockPeaks::isAvailable (instructions))
                continue;

            SCOPED_TRACE ((int) instructions);
            const auto stereo = BlockPeaks::measure (buffer, 2, instructions);
            EXPECT_EQ (stereo.left, expected);
            EXPECT_EQ (stereo.right, expected);
            // The one-channel measure reports its peak in left, which is checked here alongside
            // both sides of the stereo measure.
            EXPECT_EQ (BlockPeaks::measure (buffer, 1, instructions).left, expected);
            EXPECT_EQ (BlockPeaks::findMagnitude (block.data(), testCase.frames, instructions), expected);

            std::vector<float> copy (block.size());
            // Only the copy's result is checked here; the first test checks the copied samples
            // themselves.
            EXPECT_EQ (BlockPeaks::copyAndFindMagnitude (copy.data(), block.data(), testCase.frames, instructions),
                       expected);
        }
    }
}
