/*
 * Formats counts, durations, sample formats and peaks as display strings. Each function stands
 * alone and keeps no state.
 */
#include "mixvane/ui/CaptureTexts.h"

#include <cmath>

namespace CaptureTexts
{
    juce::String formatCount (int count, const juce::String& noun)
    {
        return juce::String (count) + " " + noun + (count == 1 ? "" : "s");
    }

    juce::String formatDuration (double seconds)
    {
        // Non-finite or negative input is clamped, so it shows as "00:00.0".
        if (! std::isfinite (seconds) || seconds < 0.0)
            seconds = 0.0;

        const auto minutes = (juce::int64) (seconds / 60.0);
        auto rest = juce::String (seconds - (double) minutes * 60.0, 1);

        // 59.96 s rounds to "60.0"; the next minute reads better than 00:60.0.
        if (rest == "60.0")
            return formatDuration ((double) (minutes + 1) * 60.0);

        // For 725.3 s, minutes is 12 and rest is "5.3", which pads to "05.3" and gives "12:05.3".
        return juce::String (minutes).paddedLeft ('0', 2) + ":" + rest.paddedLeft ('0', 4);
    }

    juce::String formatSampleFormat (double sampleRate, int bitsPerSample)
    {
        auto rate = juce::String (sampleRate / 1000.0, 1);

        // 44100 gives "44.1"; 48000 gives "48.0", which is trimmed to "48".
        if (rate.endsWith (".0"))
            rate = rate.dropLastCharacters (2);

        return rate + " kHz, " + juce::String (bitsPerSample) + "-bit";
    }

    juce::String formatPeak (float peak)
    {
        // A zero, negative or NaN peak fails the test and reads as "Silence".
        if (! (peak > 0.0f))
            return "Silence";

        // A peak of 0.5 gives -6.02, shown as "-6.0 dBFS"; 2.0 gives "+6.0 dBFS". Very small peaks
        // stop at -100.
        const auto decibels = juce::jmax (20.0 * std::log10 ((double) peak), -100.0);
        return (decibels > 0.0 ? "+" : "") + juce::String (decibels, 1) + " dBFS";
    }
} // namespace CaptureTexts
