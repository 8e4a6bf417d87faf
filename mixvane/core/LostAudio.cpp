/*
 * Builds the user's text about a take's lost audio from the engine's result and the link's slots
 * for its stems. describe lists bounce drops, then drops of finished stems, then failed stems,
 * then stems still recording; nameMissingStems names only the last two kinds.
 */
#include "mixvane/core/LostAudio.h"

#include "mixvane/core/ExportLog.h"

#include <cmath>

namespace
{
    juce::String nameStem (const LanecastLink::TakeSlot& stem)
    {
        return stem.stemName.isNotEmpty() ? "the stem " + stem.stemName : juce::String ("a stem");
    }

    bool isMissing (const LanecastLink::TakeSlot& stem) noexcept
    {
        return stem.status == linkSlotFailed || stem.status == linkSlotRecording;
    }
} // namespace

juce::String LostAudio::describe (const CaptureEngine::Result& bounce, const std::vector<LanecastLink::TakeSlot>& stems)
{
    juce::StringArray parts;

    // droppedAudio with zero counted samples still yields a part: formatAmount gives "1 ms".
    if (bounce.droppedAudio || bounce.droppedSamples > 0)
        parts.add (formatAmount (bounce.droppedSamples, bounce.sampleRate) + " of the bounce");

    for (const auto& stem : stems)
        if (stem.status == linkSlotDone && stem.droppedSamples > 0)
            parts.add (formatAmount (stem.droppedSamples, (double) stem.sampleRate) + " of " + nameStem (stem));

    // A track's capture fails only when its file cannot be created or written; its partial file is gone.
    for (const auto& stem : stems)
        if (stem.status == linkSlotFailed)
            parts.add (nameStem (stem) + " couldn't be written to disk");

    for (const auto& stem : stems)
        if (stem.status == linkSlotRecording)
            parts.add (nameStem (stem) + " didn't finish recording in time");

    return parts.joinIntoString (", ");
}

juce::StringArray LostAudio::nameMissingStems (const std::vector<LanecastLink::TakeSlot>& stems)
{
    juce::StringArray names;

    // Bare names here, without the "the stem" prefix that describe adds.
    for (const auto& stem : stems)
        if (isMissing (stem))
            names.add (stem.stemName.isNotEmpty() ? stem.stemName : juce::String ("a stem"));

    return names;
}

juce::String LostAudio::formatAmount (juce::int64 frames, double sampleRate)
{
    const auto seconds = sampleRate > 0.0 ? (double) frames / sampleRate : 0.0;

    // 57600 frames at 48000 Hz give "1.2 s"; 100 frames give about 2.08 ms, rounded up to "3 ms";
    // a zero sample rate counts as 0 s, so "1 ms".
    if (seconds >= 0.1)
        return ExportLog::oneDecimal (seconds) + " s";

    return juce::String (juce::jmax (1, (int) std::ceil (seconds * 1000.0))) + " ms";
}
