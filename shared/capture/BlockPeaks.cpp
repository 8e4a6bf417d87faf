#include "shared/capture/BlockPeaks.h"

#include "shared/capture/CpuFeatures.h"

#if JUCE_INTEL
// GCC 12's wide intrinsics start from a deliberately undefined vector, which its own warning then flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

// JUCE's minimum and maximum search runs one chain of dependent comparisons, several times slower than
// the copy it sits beside on the audio thread. These loops keep eight chains in flight (two channels at
// once where a block has them), take the magnitude with a mask, copy while they read, and fold the lanes
// together as a tree rather than one by one.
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
    // The largest of four lanes, folded as a tree.
    inline float largestLane (__m128 lanes) noexcept
    {
        lanes = _mm_max_ps (lanes, _mm_movehl_ps (lanes, lanes));
        lanes = _mm_max_ss (lanes, _mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (1, 1, 1, 1)));
        return _mm_cvtss_f32 (lanes);
    }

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

        const auto folded =
            largestLane (_mm_max_ps (_mm_max_ps (largest[0], largest[1]), _mm_max_ps (largest[2], largest[3])));
        const auto rest = scanPortable<copy> (destination + index, source + index, count - index);
        return std::max (folded, rest);
    }

    // The four accumulators of one channel as one vector of four lanes, each the largest of its quarter.
    __attribute__ ((target ("avx"))) inline __m128 foldAvx (const __m256 (&largest)[4]) noexcept
    {
        const auto wide =
            _mm256_max_ps (_mm256_max_ps (largest[0], largest[1]), _mm256_max_ps (largest[2], largest[3]));
        return _mm_max_ps (_mm256_castps256_ps128 (wide), _mm256_extractf128_ps (wide, 1));
    }

    template <bool copy>
    __attribute__ ((target ("avx"))) float scanAvx (float* destination, const float* source, int count) noexcept
    {
        const auto mask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        __m256 largest[4] = { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };
        auto rest = 0.0f;
        int index = 0;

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
        {
            if constexpr (copy)
                destination[index] = source[index];

            const auto magnitude = std::abs (source[index]);
            rest = magnitude > rest ? magnitude : rest;
        }

        const auto lanes = foldAvx (largest);
        _mm256_zeroupper();
        return std::max (largestLane (lanes), rest);
    }

    // What the wide loops of a pair leave over, one sample at a time. Always inlined, so that inside a
    // function built for wide registers it is encoded like them (see scanAvx).
    __attribute__ ((always_inline)) inline void raiseRestOfPair (const float* left, const float* right, int from,
                                                                 int count, float& restLeft, float& restRight) noexcept
    {
        for (int index = from; index < count; ++index)
        {
            const auto leftMagnitude = std::abs (left[index]);
            const auto rightMagnitude = std::abs (right[index]);
            restLeft = leftMagnitude > restLeft ? leftMagnitude : restLeft;
            restRight = rightMagnitude > restRight ? rightMagnitude : restRight;
        }
    }

    // Both channels in one loop: their chains overlap, and the lanes of both fold together.
    __attribute__ ((target ("avx"))) BlockPeaks scanPairAvx (const float* left, const float* right, int count) noexcept
    {
        const auto mask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        __m256 largestLeft[4] = { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };
        __m256 largestRight[4] = { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };
        auto restLeft = 0.0f, restRight = 0.0f;
        int index = 0;

        for (; index + 32 <= count; index += 32)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                const auto leftSamples = _mm256_and_ps (_mm256_loadu_ps (left + index + 8 * lane), mask);
                const auto rightSamples = _mm256_and_ps (_mm256_loadu_ps (right + index + 8 * lane), mask);
                largestLeft[lane] = _mm256_max_ps (leftSamples, largestLeft[lane]);
                largestRight[lane] = _mm256_max_ps (rightSamples, largestRight[lane]);
            }
        }

        raiseRestOfPair (left, right, index, count, restLeft, restRight);

        // [l0 l1 l2 l3] and [r0 r1 r2 r3] -> [l0 l1 r0 r1] max [l2 l3 r2 r3] -> pairs -> left in 0, right in 2.
        const auto leftLanes = foldAvx (largestLeft);
        const auto rightLanes = foldAvx (largestRight);
        auto both = _mm_max_ps (_mm_movelh_ps (leftLanes, rightLanes), _mm_movehl_ps (rightLanes, leftLanes));
        both = _mm_max_ps (both, _mm_shuffle_ps (both, both, _MM_SHUFFLE (2, 3, 0, 1)));

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, both);
        _mm256_zeroupper();
        return { std::max (lanes[0], restLeft), std::max (lanes[2], restRight) };
    }

    // Where the processor has them, sixteen lanes a vector. The magnitude is masked and compared as in the
    // narrower loops: VRANGEPS would do both in one instruction, but it turns a signalling NaN into a quiet
    // one that the next sample of its lane then replaces, losing the lane's largest sample with it.
    __attribute__ ((target ("avx512f,avx512dq"))) BlockPeaks scanPairAvx512 (const float* left, const float* right,
                                                                             int count) noexcept
    {
        const auto mask = _mm512_castsi512_ps (_mm512_set1_epi32 (0x7fffffff));
        __m512 largestLeft[4] = { _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps() };
        __m512 largestRight[4] = { _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps() };
        auto restLeft = 0.0f, restRight = 0.0f;
        int index = 0;

        for (; index + 64 <= count; index += 64)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                const auto leftSamples = _mm512_and_ps (_mm512_loadu_ps (left + index + 16 * lane), mask);
                const auto rightSamples = _mm512_and_ps (_mm512_loadu_ps (right + index + 16 * lane), mask);
                largestLeft[lane] = _mm512_max_ps (leftSamples, largestLeft[lane]);
                largestRight[lane] = _mm512_max_ps (rightSamples, largestRight[lane]);
            }
        }

        raiseRestOfPair (left, right, index, count, restLeft, restRight);

        // Sixteen lanes a channel -> quarters [left, left, right, right] -> [left, -, right, -] -> the first
        // lane of each of those two quarters. Magnitudes with the sign cleared order as their bit patterns
        // do, and no lane holds a NaN, so the folding compares them as integers, at a quarter of the float
        // comparison's delay.
        const auto wideLeft = _mm512_max_ps (_mm512_max_ps (largestLeft[0], largestLeft[1]),
                                             _mm512_max_ps (largestLeft[2], largestLeft[3]));
        const auto wideRight = _mm512_max_ps (_mm512_max_ps (largestRight[0], largestRight[1]),
                                              _mm512_max_ps (largestRight[2], largestRight[3]));
        const auto left16 = _mm512_castps_si512 (wideLeft);
        const auto right16 = _mm512_castps_si512 (wideRight);
        auto both = _mm512_max_epu32 (_mm512_shuffle_i32x4 (left16, right16, _MM_SHUFFLE (1, 0, 1, 0)),
                                      _mm512_shuffle_i32x4 (left16, right16, _MM_SHUFFLE (3, 2, 3, 2)));
        both = _mm512_max_epu32 (both, _mm512_shuffle_i32x4 (both, both, _MM_SHUFFLE (2, 3, 0, 1)));
        both = _mm512_max_epu32 (both, _mm512_shuffle_epi32 (both, _MM_PERM_BADC));
        both = _mm512_max_epu32 (both, _mm512_shuffle_epi32 (both, _MM_PERM_CDAB));
        const auto peaks = _mm512_castsi512_ps (both);

        return { std::max (_mm512_cvtss_f32 (peaks), restLeft),
                 std::max (_mm_cvtss_f32 (_mm512_extractf32x4_ps (peaks, 2)), restRight) };
    }
#endif

    template <bool copy>
    float scan (BlockPeaks::InstructionSet instructions, float* destination, const float* source, int count) noexcept
    {
#if JUCE_INTEL
        // No single-channel loop is wider than AVX's: one channel's scan gains nothing from sixteen lanes.
        if (instructions >= BlockPeaks::InstructionSet::avx)
            return scanAvx<copy> (destination, source, count);

        if (instructions == BlockPeaks::InstructionSet::sse)
            return scanSse<copy> (destination, source, count);
#else
        juce::ignoreUnused (instructions);
#endif
        return scanPortable<copy> (destination, source, count);
    }
} // namespace

BlockPeaks::InstructionSet BlockPeaks::widestAvailable() noexcept
{
#if JUCE_INTEL
    if (CpuFeatures::hasAvx512)
        return InstructionSet::avx512;

    // SSE2 is part of every x86-64 processor.
    return CpuFeatures::hasAvx ? InstructionSet::avx : InstructionSet::sse;
#else
    return InstructionSet::portable;
#endif
}

bool BlockPeaks::isAvailable (InstructionSet instructions) noexcept
{
    return instructions <= widestAvailable();
}

BlockPeaks BlockPeaks::measure (const juce::AudioBuffer<float>& buffer, int usedChannels,
                                InstructionSet instructions) noexcept
{
    const auto frames = buffer.getNumSamples();

    if (usedChannels <= 0 || frames <= 0 || buffer.hasBeenCleared())
        return {};

    const auto* left = buffer.getReadPointer (0);

    if (usedChannels == 1)
    {
        const auto magnitude = findMagnitude (left, frames, instructions);
        return { magnitude, magnitude };
    }

    const auto* right = buffer.getReadPointer (1);

#if JUCE_INTEL
    if (instructions == InstructionSet::avx512)
        return scanPairAvx512 (left, right, frames);

    if (instructions == InstructionSet::avx)
        return scanPairAvx (left, right, frames);
#endif

    return { findMagnitude (left, frames, instructions), findMagnitude (right, frames, instructions) };
}

float BlockPeaks::findMagnitude (const float* samples, int count, InstructionSet instructions) noexcept
{
    return scan<false> (instructions, nullptr, samples, count);
}

float BlockPeaks::copyAndFindMagnitude (float* destination, const float* source, int count,
                                        InstructionSet instructions) noexcept
{
    return scan<true> (instructions, destination, source, count);
}
