#include "shared/capture/BlockPeaks.h"

#if JUCE_INTEL
#include <immintrin.h>
#endif

// JUCE's minimum and maximum search runs one chain of dependent comparisons, several times slower than
// the copy it sits beside on the audio thread. These loops keep four chains in flight, take the
// magnitude with a mask, and copy while they read.
namespace
{
    template <bool copy>
    float scanPortable (float* destination, const float* source, int count) noexcept
    {
        float largest = 0.0f;

        for (int index = 0; index < count; ++index)
        {
            const auto sample = source[index];

            if constexpr (copy)
                destination[index] = sample;

            const auto magnitude = std::abs (sample);
            largest = magnitude > largest ? magnitude : largest;
        }

        return largest;
    }

#if JUCE_INTEL
    // max (x, largest) returns largest when x is not a number, so such samples are passed over.
    template <bool copy>
    float scanSse (float* destination, const float* source, int count) noexcept
    {
        const auto mask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 largest[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
        int index = 0;

        for (; index + 16 <= count; index += 16)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                const auto samples = _mm_loadu_ps (source + index + 4 * lane);

                if constexpr (copy)
                    _mm_storeu_ps (destination + index + 4 * lane, samples);

                largest[lane] = _mm_max_ps (_mm_and_ps (samples, mask), largest[lane]);
            }
        }

        float lanes[4];
        _mm_storeu_ps (lanes, _mm_max_ps (_mm_max_ps (largest[0], largest[1]), _mm_max_ps (largest[2], largest[3])));
        const auto rest = scanPortable<copy> (destination + index, source + index, count - index);
        return std::max ({ lanes[0], lanes[1], lanes[2], lanes[3], rest });
    }

    template <bool copy>
    __attribute__ ((target ("avx"))) float scanAvx (float* destination, const float* source, int count) noexcept
    {
        const auto mask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        __m256 largest[4] = { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };
        auto rest = 0.0f;
        int index = 0;

        const auto takeOne = [&] (int at)
        {
            if constexpr (copy)
                destination[at] = source[at];

            const auto magnitude = std::abs (source[at]);
            rest = magnitude > rest ? magnitude : rest;
        };

        for (; index + 32 <= count; index += 32)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                const auto samples = _mm256_loadu_ps (source + index + 8 * lane);

                if constexpr (copy)
                    _mm256_storeu_ps (destination + index + 8 * lane, samples);

                largest[lane] = _mm256_max_ps (_mm256_and_ps (samples, mask), largest[lane]);
            }
        }

        // The rest here, not in the SSE loop: mixing the two encodings while wide registers are in use
        // costs more than the whole scan.
        for (; index < count; ++index)
            takeOne (index);

        const auto combined =
            _mm256_max_ps (_mm256_max_ps (largest[0], largest[1]), _mm256_max_ps (largest[2], largest[3]));
        float lanes[8];
        _mm256_storeu_ps (lanes, combined);
        _mm256_zeroupper();
        return std::max ({ lanes[0], lanes[1], lanes[2], lanes[3], lanes[4], lanes[5], lanes[6], lanes[7], rest });
    }

    // Asked once at load time, never on the audio thread.
    const bool cpuHasAvx = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
#endif

    template <bool copy>
    float scan (float* destination, const float* source, int count) noexcept
    {
#if JUCE_INTEL
        return cpuHasAvx ? scanAvx<copy> (destination, source, count) : scanSse<copy> (destination, source, count);
#else
        return scanPortable<copy> (destination, source, count);
#endif
    }
} // namespace

BlockPeaks BlockPeaks::measure (const juce::AudioBuffer<float>& buffer, int usedChannels) noexcept
{
    const auto frames = buffer.getNumSamples();

    if (usedChannels <= 0 || frames <= 0 || buffer.hasBeenCleared())
        return {};

    const auto left = findMagnitude (buffer.getReadPointer (0), frames);
    return { left, usedChannels > 1 ? findMagnitude (buffer.getReadPointer (1), frames) : left };
}

float BlockPeaks::findMagnitude (const float* samples, int count) noexcept
{
    return scan<false> (nullptr, samples, count);
}

float BlockPeaks::copyAndFindMagnitude (float* destination, const float* source, int count) noexcept
{
    return scan<true> (destination, source, count);
}
