#pragma once

#include <juce_core/juce_core.h>

/** Floats to the left-aligned 32-bit integers that the WAV writer takes, by the WAV writer's own rule, with
    the widest instruction set the processor has.

    Any thread: no allocation, no lock.
*/
struct SampleConversion
{
    /** Converts count samples and returns their largest magnitude (a sample that is not a number becomes 0
        and never counts).
    */
    static float toInt32 (int* destination, const float* source, int count) noexcept;
};
