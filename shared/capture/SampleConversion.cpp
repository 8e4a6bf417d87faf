#include "shared/capture/SampleConversion.h"

#include "shared/capture/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if JUCE_INTEL
#include <immintrin.h>
#endif

namespace
{
    // The WAV writer's own float to integer rule: -1 and below the smallest, 1 and above the largest, else
    // the sample times the largest value, as a double, rounded to the nearest.
    int convertOne (float sample) noexcept
    {
        if (sample <= -1.0f)
            return std::numeric_limits<int>::min();

        if (sample >= 1.0f)
            return std::numeric_limits<int>::max();

        return juce::roundToInt (std::numeric_limits<int>::max() * (double) sample);
    }

#if JUCE_INTEL
    // The same rule several samples at a time, without branches (the 24-bit file keeps the same top bits;
    // a sample that is not a number becomes 0 as it does there). Each converts what fits its width,
    // raises largest to the largest magnitude it saw (one that is not a number never counts) and returns
    // how many samples it converted.
    int convertFourAtATime (int* destination, const float* source, int count, float& largest) noexcept
    {
        const auto scale = _mm_set1_pd ((double) std::numeric_limits<int>::max());
        const auto smallest = _mm_set1_pd ((double) std::numeric_limits<int>::min());
        const auto biggest = _mm_set1_pd ((double) std::numeric_limits<int>::max());
        const auto magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto peaks = _mm_setzero_ps();

        const auto convertPair = [&] (__m128d values)
        {
            const auto scaled = _mm_mul_pd (values, scale);
            const auto bounded = _mm_min_pd (_mm_max_pd (scaled, smallest), biggest);
            return _mm_cvtpd_epi32 (_mm_and_pd (bounded, _mm_cmpord_pd (scaled, scaled)));
        };

        int index = 0;

        for (; index + 4 <= count; index += 4)
        {
            const auto samples = _mm_loadu_ps (source + index);
            const auto low = convertPair (_mm_cvtps_pd (samples));
            const auto high = convertPair (_mm_cvtps_pd (_mm_movehl_ps (samples, samples)));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + index), _mm_unpacklo_epi64 (low, high));
            peaks = _mm_max_ps (_mm_and_ps (samples, magnitudeMask), peaks);
        }

        float lanes[4];
        _mm_storeu_ps (lanes, peaks);
        largest = std::max ({ largest, lanes[0], lanes[1], lanes[2], lanes[3] });
        return index;
    }

    __attribute__ ((target ("avx"))) inline __m128i convertFour (__m256d values, __m256d scale, __m256d smallest,
                                                                 __m256d biggest) noexcept
    {
        const auto scaled = _mm256_mul_pd (values, scale);
        const auto bounded = _mm256_min_pd (_mm256_max_pd (scaled, smallest), biggest);
        return _mm256_cvtpd_epi32 (_mm256_and_pd (bounded, _mm256_cmp_pd (scaled, scaled, _CMP_ORD_Q)));
    }

    // Twice the width where the processor has AVX: the conversion was half of the writer's time.
    __attribute__ ((target ("avx"))) int convertEightAtATime (int* destination, const float* source, int count,
                                                              float& largest) noexcept
    {
        const auto scale = _mm256_set1_pd ((double) std::numeric_limits<int>::max());
        const auto smallest = _mm256_set1_pd ((double) std::numeric_limits<int>::min());
        const auto biggest = _mm256_set1_pd ((double) std::numeric_limits<int>::max());
        const auto magnitudeMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        auto peaks = _mm256_setzero_ps();
        int index = 0;

        for (; index + 8 <= count; index += 8)
        {
            const auto samples = _mm256_loadu_ps (source + index);
            const auto low = convertFour (_mm256_cvtps_pd (_mm256_castps256_ps128 (samples)), scale, smallest, biggest);
            const auto high =
                convertFour (_mm256_cvtps_pd (_mm256_extractf128_ps (samples, 1)), scale, smallest, biggest);
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (destination + index), _mm256_set_m128i (high, low));
            peaks = _mm256_max_ps (_mm256_and_ps (samples, magnitudeMask), peaks);
        }

        float lanes[8]; // unaligned: the Windows build cannot promise a 32-byte stack slot
        _mm256_storeu_ps (lanes, peaks);
        _mm256_zeroupper();
        largest =
            std::max ({ largest, lanes[0], lanes[1], lanes[2], lanes[3], lanes[4], lanes[5], lanes[6], lanes[7] });
        return index;
    }
#endif

} // namespace

float SampleConversion::toInt32 (int* destination, const float* source, int count) noexcept
{
    auto largest = 0.0f;
    int index = 0;

#if JUCE_INTEL
    index = CpuFeatures::hasAvx ? convertEightAtATime (destination, source, count, largest)
                                : convertFourAtATime (destination, source, count, largest);
#endif

    for (; index < count; ++index)
    {
        destination[index] = convertOne (source[index]);
        const auto magnitude = std::abs (source[index]);
        largest = magnitude > largest ? magnitude : largest;
    }

    return largest;
}
