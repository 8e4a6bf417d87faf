#pragma once

#include <juce_core/juce_core.h>

/** The number forms the capture panel and its cards show. */
namespace CaptureTexts
{
    /** "1 stem", "0 stems", "4 stems". */
    juce::String formatCount (int count, const juce::String& noun);

    /** Minutes and seconds with one decimal: 7.5 s gives "00:07.5", 725.3 s "12:05.3". */
    juce::String formatDuration (double seconds);

    /** "48 kHz, 24-bit", "44.1 kHz, 24-bit". */
    juce::String formatSampleFormat (double sampleRate, int bitsPerSample);

    /** "Silence" for no signal, else dBFS with one decimal and "+" above full scale ("-6.0 dBFS"). */
    juce::String formatPeak (float peak);
} // namespace CaptureTexts
