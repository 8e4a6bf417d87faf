#pragma once

#include "shared/capture/BlockPeaks.h"

/** Float samples to the interleaved, little-endian 24-bit integers of a WAV file's data, in one pass.

    The rule is the one JUCE's WAV writer applies to floats: -1 and below give the smallest value, 1 and
    above the largest, anything else the sample times 2^31 - 1 as a double, rounded to the nearest (ties to
    even), of which the top 24 bits are kept. A sample that is not a number gives 0 and is never the peak.
*/
struct Packed24Bit
{
    static constexpr int bytesPerSample = 3;

    /** Room the destination needs beyond the packed bytes: the wide paths store 16 bytes at a time. */
    static constexpr int slackBytes = 16;

    /** Packs frames of numChannels channels into destination, which holds frames * numChannels * 3 bytes
        plus slackBytes, and returns the largest magnitude of the samples.
    */
    static float pack (char* destination, const float* const* channels, int numChannels, int frames,
                       BlockPeaks::InstructionSet instructions = BlockPeaks::widestAvailable()) noexcept;
};
