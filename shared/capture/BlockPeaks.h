#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The largest magnitudes of a block's first two channels, measured once for everyone who meters it.

    Audio thread: no allocation, no lock. A buffer flagged as clear measures 0, and a sample that is not
    a number is never the peak.
*/
struct BlockPeaks
{
    float left = 0.0f;
    float right = 0.0f;

    /** Channel 0, and channel 1 (channel 0 again when fewer than two channels are used). */
    static BlockPeaks measure (const juce::AudioBuffer<float>& buffer, int usedChannels) noexcept;

    /** The largest absolute value of count samples. */
    static float findMagnitude (const float* samples, int count) noexcept;

    /** Copies count samples and returns their largest absolute value, in one pass over them. */
    static float copyAndFindMagnitude (float* destination, const float* source, int count) noexcept;
};
