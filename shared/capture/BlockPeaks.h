#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The largest magnitudes of a block's first two channels, measured once for everyone who meters it.

    Audio thread: no allocation, no lock. A buffer flagged as clear measures 0, and a sample that is not
    a number is never the peak.
*/
struct BlockPeaks
{
    float left = 0.0f;
    float right = 0.0f;

    /** The ways a scan can be run; each gives the same answer for every input, and the widest one the
        processor has is the one used.
    */
    enum class InstructionSet
    {
        portable,
        sse,
        avx,
        avx512
    };

    static InstructionSet widestAvailable() noexcept;
    static bool isAvailable (InstructionSet) noexcept;

    /** Channel 0, and channel 1 (channel 0 again when fewer than two channels are used). */
    static BlockPeaks measure (const juce::AudioBuffer<float>& buffer, int usedChannels,
                               InstructionSet instructions = widestAvailable()) noexcept;

    /** The largest absolute value of count samples. */
    static float findMagnitude (const float* samples, int count,
                                InstructionSet instructions = widestAvailable()) noexcept;

    /** Raises a peak that another thread takes (by exchanging it with 0) to value, if that is larger. */
    static void raise (std::atomic<float>& peak, float value) noexcept
    {
        auto current = peak.load();

        while (value > current && ! peak.compare_exchange_weak (current, value))
        {
        }
    }

    /** Copies count samples and returns their largest absolute value, in one pass over them. */
    static float copyAndFindMagnitude (float* destination, const float* source, int count,
                                       InstructionSet instructions = widestAvailable()) noexcept;
};
