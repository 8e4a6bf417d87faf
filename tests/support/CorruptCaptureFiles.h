#pragma once

#include "tests/support/WavBuilder.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Capture files whose headers no capture has, for the tests of everything that reads captures back:
    the preview, the start trim and the stems.
*/
namespace CorruptCaptureFiles
{
    /** A 24-bit integer PCM WAV of four frames with the header's rate and channels; its data chunk claims
        extraDataBytes more than the four frames that follow.
    */
    inline juce::MemoryBlock wavBytes (juce::uint32 sampleRate, int channels, int extraDataBytes = 0)
    {
        WavBuilder wav;
        wav.sampleRate = sampleRate;
        wav.channels = channels;
        wav.frames = 4;
        wav.declaredDataExtra = extraDataBytes;
        return wav.build();
    }

    struct Case
    {
        const char* description;
        juce::MemoryBlock bytes;
    };

    inline std::vector<Case> cases()
    {
        return {
            { "a rate of two billion", wavBytes (2'000'000'000u, 2) },
            { "a rate beyond 32 signed bits", wavBytes (4'000'000'000u, 2) },
            { "a rate below any hardware's", wavBytes (1000, 2) },
            { "200 channels", wavBytes (48000, 200) },
            { "3000 channels", wavBytes (48000, 3000) },
        };
    }

    inline juce::File write (const juce::File& file, const Case& testCase)
    {
        file.replaceWithData (testCase.bytes.getData(), testCase.bytes.getSize());
        return file;
    }
} // namespace CorruptCaptureFiles
