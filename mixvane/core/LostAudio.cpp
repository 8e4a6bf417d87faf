#include "mixvane/core/LostAudio.h"

#include "mixvane/core/ExportLog.h"
#include "mixvane/core/TakeStems.h"

#include <cmath>

namespace
{
    juce::String nameStem (const LanecastLink::TakeSlot& stem)
    {
        return stem.stemName.isNotEmpty() ? "the stem " + stem.stemName : juce::String ("a stem");
    }
} // namespace

juce::String LostAudio::describe (const CaptureEngine::Result& bounce, const std::vector<LanecastLink::TakeSlot>& stems)
{
    juce::StringArray parts;

    if (bounce.droppedAudio || bounce.droppedSamples > 0)
        parts.add (formatAmount (bounce.droppedSamples, bounce.sampleRate) + " of the bounce");

    for (const auto& stem : stems)
        if (stem.status == linkSlotDone && stem.droppedSamples > 0)
            parts.add (formatAmount (stem.droppedSamples, (double) stem.sampleRate) + " of " + nameStem (stem));

    parts.addArray (describeMissingStems (stems));
    return parts.joinIntoString (", ");
}

juce::StringArray LostAudio::describeMissingStems (const std::vector<LanecastLink::TakeSlot>& stems)
{
    juce::StringArray missing;

    // A track's capture fails only when its file cannot be created or written; the partial file is gone.
    for (const auto& stem : stems)
        if (stem.status == linkSlotFailed)
            missing.add (nameStem (stem) + " couldn't be recorded: its file couldn't be written (is the disk full?)");

    for (const auto& stem : stems)
        if (stem.status == linkSlotRecording)
            missing.add (nameStem (stem) + " was left out: it was still recording " +
                         juce::String (TakeStems::stemWaitMs / 1000) + " s after the bounce ended");

    return missing;
}

juce::String LostAudio::formatAmount (juce::int64 frames, double sampleRate)
{
    const auto seconds = sampleRate > 0.0 ? (double) frames / sampleRate : 0.0;

    if (seconds >= 0.1)
        return ExportLog::oneDecimal (seconds) + " s";

    return juce::String (juce::jmax (1, (int) std::ceil (seconds * 1000.0))) + " ms";
}
