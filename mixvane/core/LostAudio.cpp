#include "mixvane/core/LostAudio.h"

#include "mixvane/core/ExportLog.h"

#include <cmath>

juce::String LostAudio::describe (const CaptureEngine::Result& bounce, const std::vector<LanecastLink::TakeSlot>& stems)
{
    juce::StringArray parts;

    if (bounce.droppedAudio || bounce.droppedSamples > 0)
        parts.add (formatAmount (bounce.droppedSamples, bounce.sampleRate) + " of the bounce");

    for (const auto& stem : stems)
    {
        if (stem.status != linkSlotDone || stem.droppedSamples <= 0)
            continue;

        const auto name = stem.stemName.isNotEmpty() ? "the stem " + stem.stemName : juce::String ("a stem");
        parts.add (formatAmount (stem.droppedSamples, (double) stem.sampleRate) + " of " + name);
    }

    return parts.joinIntoString (", ");
}

juce::String LostAudio::formatAmount (juce::int64 frames, double sampleRate)
{
    const auto seconds = sampleRate > 0.0 ? (double) frames / sampleRate : 0.0;

    if (seconds >= 0.1)
        return ExportLog::oneDecimal (seconds) + " s";

    return juce::String (juce::jmax (1, (int) std::ceil (seconds * 1000.0))) + " ms";
}
