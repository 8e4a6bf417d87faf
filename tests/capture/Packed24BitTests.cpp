/*
 * Checks that Packed24Bit::pack turns one or two channels of floats into interleaved 24-bit bytes
 * identical to the data bytes JUCE's WAV writer produces, and returns the same peak as a plain
 * scalar loop. awkwardSamples supplies boundary values plus seeded random ones. channelsOf spreads
 * them over the channels at a rotating offset. Each instruction set that BlockPeaks reports as
 * available is run against the same JUCE bytes and the same plain peak.
 */
#include "shared/capture/Packed24Bit.h"

#include "tests/support/JuceWavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
    using InstructionSet = BlockPeaks::InstructionSet;

    // Bytes of JUCE's output that come before the sample data; the size check below requires the
    // whole block to be exactly this plus the data and its pad byte, so comparing from this offset
    // compares data with data.
    constexpr int juceHeaderBytes = 104;

    // Largest absolute value that is not NaN, over all channels; starting at zero makes empty
    // input give 0, and infinities give infinity. For example, {-0.5, NaN, 0.25} gives 0.5.
    float plainMagnitude (const std::vector<std::vector<float>>& channels)
    {
        auto largest = 0.0f;

        for (const auto& channel : channels)
            for (const auto sample : channel)
                if (! std::isnan (sample))
                    largest = std::max (largest, std::abs (sample));

        return largest;
    }

    // Samples on both sides of every boundary of the rule: the clip points, the steps of the top 24 bits,
    // rounding ties, zeros, denormals, infinities and NaNs.
    std::vector<float> awkwardSamples()
    {
        // One step of the top 24 bits, 2^-23, so step / 2 is a rounding tie and step / 3 falls
        // between two steps.
        const auto step = 1.0f / 8388608.0f;
        std::vector<float> samples { -2.0f,
                                     -1.0f,
                                     std::nextafter (-1.0f, 0.0f),
                                     -0.5f,
                                     -step,
                                     -step / 2,
                                     -0.0f,
                                     0.0f,
                                     step / 2,
                                     step,
                                     0.25f + step / 3,
                                     0.5f,
                                     std::nextafter (1.0f, 0.0f),
                                     1.0f,
                                     1.5f,
                                     3.0e9f,
                                     -3.0e9f,
                                     std::numeric_limits<float>::denorm_min(),
                                     -std::numeric_limits<float>::denorm_min(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(),
                                     -std::numeric_limits<float>::quiet_NaN() };

        // The fixed seed gives the same random fill on every run, and the range runs past ±1 so
        // that clipping also occurs away from the fixed values.
        std::mt19937 random (41);
        std::uniform_real_distribution<float> anywhere (-1.1f, 1.1f);

        // The 23 fixed values come first, then 278 random ones make up 301 samples.
        while (samples.size() < 301)
            samples.push_back (anywhere (random));

        return samples;
    }

    // Fills channel c of frame f from sample (f * numChannels + c + shift) modulo the sample
    // count, so the channels take turns through the list and shift rotates which value lands in
    // which frame and channel. With 2 channels and shift 5, frame 0 gets samples 5 and 6, and
    // frame 1 gets 7 and 8.
    std::vector<std::vector<float>> channelsOf (const std::vector<float>& samples, int numChannels, int frames,
                                                int shift)
    {
        std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> ((size_t) frames));

        for (int channel = 0; channel < numChannels; ++channel)
            for (int frame = 0; frame < frames; ++frame)
                channels[(size_t) channel][(size_t) frame] =
                    samples[(size_t) (frame * numChannels + channel + shift) % samples.size()];

        return channels;
    }
} // namespace

// Every length around the widths of the wide paths, every way of converting that this processor can run,
// and the awkward samples in every lane: the packed bytes are JUCE's WAV writer's data bytes, and the
// peak is the plain loop's.
TEST (Packed24Bit, PacksAsJucesWavWriterInEveryLaneAndLength)
{
    const auto samples = awkwardSamples();

    for (const auto numChannels : { 1, 2 })
    {
        for (int frames = 0; frames <= 41; ++frames)
        {
            for (int shift = 0; shift < 8; ++shift)
            {
                // Offsets 0, 5, …, 35 move each awkward value to a different position within the
                // widths of the wide paths.
                const auto channels = channelsOf (samples, numChannels, frames, shift * 5);
                const auto expected = writeWithJuce (channels, 48000.0);
                const auto bytes = (size_t) (frames * numChannels * Packed24Bit::bytesPerSample);
                // With one channel, channels.back() is channels[0], so both entries point at the
                // same data.
                const float* pointers[2] = { channels[0].data(), channels.back().data() };

                for (const auto instructions :
                     { InstructionSet::portable, InstructionSet::sse, InstructionSet::avx, InstructionSet::avx512 })
                {
                    // Instruction sets that this processor cannot run are skipped rather than
                    // failed.
                    if (! BlockPeaks::isAvailable (instructions))
                        continue;

                    SCOPED_TRACE (testing::Message() << numChannels << " channels, " << frames << " frames, shift "
                                                     << shift << ", instructions " << (int) instructions);

                    // The slack past the data is filled with 0x5a and is not compared, so whatever
                    // pack leaves there is not checked.
                    std::vector<char> packed (bytes + Packed24Bit::slackBytes, '\x5a');
                    const auto peak = Packed24Bit::pack (packed.data(), pointers, numChannels, frames, instructions);

                    // The peak is compared exactly, not within a tolerance.
                    EXPECT_EQ (peak, plainMagnitude (channels));
                    // JUCE pads an odd data size to even: one mono frame is 3 bytes, giving a 104
                    // + 3 + 1 = 108 byte file.
                    ASSERT_EQ (expected.getSize(), juceHeaderBytes + bytes + (bytes & 1));
                    EXPECT_EQ (std::memcmp (packed.data(),
                                            static_cast<const char*> (expected.getData()) + juceHeaderBytes, bytes),
                               0);
                }
            }
        }
    }
}
