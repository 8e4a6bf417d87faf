/*
 * Converts float channel buffers into interleaved little-endian 24-bit samples while tracking the
 * largest magnitude, using a scalar path and, on Intel builds, SSE and AVX paths meant to give the
 * same bytes. pack picks a wide path for one or two channels and lets it handle whole groups of
 * four or eight frames. The wide path reports how many frames it finished, and the scalar loop
 * packs the rest from that frame on. Each path raises or returns a peak, and pack keeps the larger
 * one.
 */
#include "shared/capture/Packed24Bit.h"

#include <cmath>
#include <limits>

#if JUCE_INTEL
#include <immintrin.h>
#endif

namespace
{
    // 2^31 - 1: samples are scaled to the full 32-bit range, then shifted right by 8, so the
    // 24-bit result is the top bits of that 32-bit value.
    constexpr double fullScale = (double) std::numeric_limits<int>::max();

    int toInt24 (float sample) noexcept
    {
        // The range checks come first, so both ends clamp exactly to -8388608 and 8388607; NaN
        // fails both comparisons and is caught below.
        if (sample <= -1.0f)
            return std::numeric_limits<int>::min() >> 8;

        if (sample >= 1.0f)
            return std::numeric_limits<int>::max() >> 8;

        if (std::isnan (sample))
            return 0;

        // Example: 0.5 scales to 1073741823.5, which rounds to 1073741824 and shifts to 4194304.
        return juce::roundToInt (fullScale * (double) sample) >> 8;
    }

    void store24 (char* destination, int value) noexcept
    {
        juce::ByteOrder::littleEndian24BitToChars (value, destination);
    }

    // Frames from first on, every channel of a frame in turn; returns the largest magnitude it saw.
    float packPortable (char* destination, const float* const* channels, int numChannels, int first,
                        int frames) noexcept
    {
        auto largest = 0.0f;

        for (int frame = first; frame < frames; ++frame)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto sample = channels[channel][frame];
                store24 (destination, toInt24 (sample));
                destination += Packed24Bit::bytesPerSample;

                const auto magnitude = std::abs (sample);
                // A NaN sample has a NaN magnitude, which fails this comparison, so it never
                // becomes the peak.
                largest = magnitude > largest ? magnitude : largest;
            }
        }

        return largest;
    }

#if JUCE_INTEL
    float largestLane (__m128 peaks) noexcept
    {
        float lanes[4];
        _mm_storeu_ps (lanes, peaks);
        return std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
    }

    // Two samples as doubles to their top 24 bits; one that is not a number becomes 0.
    __m128i convertPair (__m128d values) noexcept
    {
        const auto scaled = _mm_mul_pd (values, _mm_set1_pd (fullScale));
        // Clamping after scaling matches the scalar range checks: samples at or beyond ±1 land on
        // the integer limits.
        const auto bounded = _mm_min_pd (_mm_max_pd (scaled, _mm_set1_pd ((double) std::numeric_limits<int>::min())),
                                         _mm_set1_pd (fullScale));
        // The ordered compare is all ones for a number and zero for NaN, so the AND turns NaN
        // lanes into 0.0 before conversion; the arithmetic shift by 8 keeps the top 24 bits with
        // their sign.
        return _mm_srai_epi32 (_mm_cvtpd_epi32 (_mm_and_pd (bounded, _mm_cmpord_pd (scaled, scaled))), 8);
    }

    // Four frames at a time: converted four wide, packed a sample at a time.
    int packSse (char* destination, const float* const* channels, int numChannels, int frames, float& largest) noexcept
    {
        const auto magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto peaks = _mm_setzero_ps();
        // There is one row per channel, so this path holds at most two channels; pack only calls
        // it with one or two.
        int values[2][4];
        int frame = 0;

        for (; frame + 4 <= frames; frame += 4)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto samples = _mm_loadu_ps (channels[channel] + frame);
                const auto low = convertPair (_mm_cvtps_pd (samples));
                const auto high = convertPair (_mm_cvtps_pd (_mm_movehl_ps (samples, samples)));
                // Each convertPair fills only the low two integers; unpacklo joins both halves
                // into four frames in order.
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (values[channel]), _mm_unpacklo_epi64 (low, high));
                // Clearing the sign bit gives magnitudes; MAXPS returns its second operand when
                // either is NaN, so with peaks second, a NaN lane leaves the old peak unchanged.
                peaks = _mm_max_ps (_mm_and_ps (samples, magnitudeMask), peaks);
            }

            // Samples are converted per channel but written per frame, which interleaves the
            // channels.
            for (int index = 0; index < 4; ++index)
            {
                for (int channel = 0; channel < numChannels; ++channel)
                {
                    store24 (destination, values[channel][index]);
                    destination += Packed24Bit::bytesPerSample;
                }
            }
        }

        largest = std::max (largest, largestLane (peaks));
        // This is the number of frames done, a multiple of four; pack resumes the scalar loop
        // there.
        return frame;
    }

    __attribute__ ((target ("avx"))) inline __m128i convertFour (__m256d values) noexcept
    {
        const auto scaled = _mm256_mul_pd (values, _mm256_set1_pd (fullScale));
        const auto bounded =
            _mm256_min_pd (_mm256_max_pd (scaled, _mm256_set1_pd ((double) std::numeric_limits<int>::min())),
                           _mm256_set1_pd (fullScale));
        return _mm_srai_epi32 (_mm256_cvtpd_epi32 (_mm256_and_pd (bounded, _mm256_cmp_pd (scaled, scaled, _CMP_ORD_Q))),
                               8);
    }

    // Four 32-bit values to their low three bytes each, in the first 12 bytes of a 16-byte store.
    __attribute__ ((target ("avx"))) inline void storeTwelve (char* destination, __m128i values) noexcept
    {
        // Indices of -1 have their high bit set, so the shuffle writes zeros to the last four
        // bytes; the next store or the caller's slackBytes covers them.
        const auto lowThreeBytes = _mm_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination), _mm_shuffle_epi8 (values, lowThreeBytes));
    }

    __attribute__ ((target ("avx"))) inline __m256 loadEight (const float* samples, __m128i& low,
                                                              __m128i& high) noexcept
    {
        const auto loaded = _mm256_loadu_ps (samples);
        low = convertFour (_mm256_cvtps_pd (_mm256_castps256_ps128 (loaded)));
        high = convertFour (_mm256_cvtps_pd (_mm256_extractf128_ps (loaded, 1)));
        return loaded;
    }

    // Eight frames at a time, packed with byte shuffles; each store reaches 4 bytes past its 12.
    __attribute__ ((target ("avx"))) int packAvx (char* destination, const float* const* channels, int numChannels,
                                                  int frames, float& largest) noexcept
    {
        const auto magnitudeMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        auto peaks = _mm256_setzero_ps();
        int frame = 0;

        if (numChannels == 1)
        {
            // In mono, eight frames make 24 bytes, written as two twelve-byte stores.
            for (; frame + 8 <= frames; frame += 8, destination += 24)
            {
                __m128i low, high;
                const auto samples = loadEight (channels[0] + frame, low, high);
                storeTwelve (destination, low);
                storeTwelve (destination + 12, high);
                peaks = _mm256_max_ps (_mm256_and_ps (samples, magnitudeMask), peaks);
            }
        }
        else
        {
            for (; frame + 8 <= frames; frame += 8, destination += 48)
            {
                __m128i leftLow, leftHigh, rightLow, rightHigh;
                const auto left = loadEight (channels[0] + frame, leftLow, leftHigh);
                const auto right = loadEight (channels[1] + frame, rightLow, rightHigh);
                // Unpacking gives L0 R0 L1 R1, two stereo frames per twelve-byte store; four
                // stores cover eight frames in 48 bytes.
                storeTwelve (destination, _mm_unpacklo_epi32 (leftLow, rightLow));
                storeTwelve (destination + 12, _mm_unpackhi_epi32 (leftLow, rightLow));
                storeTwelve (destination + 24, _mm_unpacklo_epi32 (leftHigh, rightHigh));
                storeTwelve (destination + 36, _mm_unpackhi_epi32 (leftHigh, rightHigh));
                peaks = _mm256_max_ps (_mm256_and_ps (left, magnitudeMask), peaks);
                peaks = _mm256_max_ps (_mm256_and_ps (right, magnitudeMask), peaks);
            }
        }

        const auto lanes = _mm_max_ps (_mm256_castps256_ps128 (peaks), _mm256_extractf128_ps (peaks, 1));
        // Clears the upper AVX register halves before the SSE code that follows, avoiding the
        // transition penalty.
        _mm256_zeroupper();
        largest = std::max (largest, largestLane (lanes));
        return frame;
    }
#endif
} // namespace

float Packed24Bit::pack (char* destination, const float* const* channels, int numChannels, int frames,
                         BlockPeaks::InstructionSet instructions) noexcept
{
    auto largest = 0.0f;
    int frame = 0;

#if JUCE_INTEL
    // The wide paths take the one or two channels that captures have.
    if (numChannels == 1 || numChannels == 2)
    {
        // Any other instruction set leaves frame at 0, so the scalar loop packs every frame.
        if (instructions == BlockPeaks::InstructionSet::avx || instructions == BlockPeaks::InstructionSet::avx512)
            frame = packAvx (destination, channels, numChannels, frames, largest);
        else if (instructions == BlockPeaks::InstructionSet::sse)
            frame = packSse (destination, channels, numChannels, frames, largest);
    }
#else
    juce::ignoreUnused (instructions);
#endif

    // Example: for 10 stereo frames on AVX, the wide path packs 8 frames into 48 bytes, so the
    // tail starts at byte 48 and the scalar loop packs frames 8 and 9.
    const auto tail = destination + (size_t) frame * (size_t) numChannels * bytesPerSample;
    return std::max (largest, packPortable (tail, channels, numChannels, frame, frames));
}
