/*
 * Turns a capture's Result into the metadata JSON and reads a stem's timeline back out of it, with
 * an unknown host position written as null and read back as unknown. Result::toJson writes each
 * timeline entry as an array of file sample, host position and PPQ. readStemTimeline takes back
 * only the first two values of each entry, and drops the whole timeline if any entry lacks either
 * one. Files are read through JsonReader with a size cap and written whole with replaceWithData.
 */
#include "shared/capture/CaptureMetadata.h"

#include "shared/capture/CaptureEngine.h"
#include "shared/capture/HostPositions.h"
#include "shared/readers/JsonReader.h"

#include <cmath>
#include <optional>

namespace
{
    juce::var ppqOrNull (double ppq)
    {
        // JSON has no NaN or infinity, so a missing or non-finite PPQ is written as null.
        return std::isfinite (ppq) ? juce::var (ppq) : juce::var();
    }
} // namespace

juce::var hostPositionToJson (juce::int64 position)
{
    return position == HostPositions::unknown ? juce::var() : juce::var (position);
}

juce::int64 hostPositionFromJson (const JsonValue& value)
{
    // Anything wholeNumber rejects, null included, falls back to unknown, so a null written by
    // hostPositionToJson comes back as unknown.
    return value.wholeNumber().value_or (HostPositions::unknown);
}

juce::var CaptureEngine::Result::toJson() const
{
    juce::Array<juce::var> timelineEntries;

    for (size_t i = 0; i < timeline.size(); ++i)
    {
        // timelinePpq may be shorter than timeline; an entry without its PPQ gets NaN, which
        // ppqOrNull writes as null.
        const auto ppq = i < timelinePpq.size() ? timelinePpq[i] : std::numeric_limits<double>::quiet_NaN();
        const auto position = hostPositionToJson (timeline[i].hostPosition);
        timelineEntries.add (juce::Array<juce::var> { timeline[i].fileSample, position, ppqOrNull (ppq) });
    }

    auto object = std::make_unique<juce::DynamicObject>();

    // The name only: the full path would carry the user's home folder into files that travel.
    object->setProperty ("file", file.getFileName());
    object->setProperty ("sampleRate", sampleRate);
    object->setProperty ("channels", channels);
    object->setProperty ("offline", offline);
    object->setProperty ("samples", samples);
    object->setProperty ("timelineStartSamples", hostPositionToJson (timelineStartSamples));
    object->setProperty ("peak", (double) peak);
    object->setProperty ("droppedAudio", droppedAudio);
    object->setProperty ("blocks", blocks);
    object->setProperty ("blocksWithoutPosition", blocksWithoutPosition);
    object->setProperty ("startTrimmed", startTrimmed);
    object->setProperty ("timelineComplete", timelineComplete);
    object->setProperty ("detectedBy", detectedBy);
    object->setProperty ("renderSpeed", renderSpeed);
    object->setProperty ("timeline", timelineEntries);
    object->setProperty ("bpm", bpm);
    object->setProperty ("error", error);

    return juce::var (object.release());
}

std::vector<TimelinePoint> readStemTimeline (const JsonValue& json, bool& timelineComplete)
{
    timelineComplete = false;

    if (! json.isObject())
        return {};

    std::vector<TimelinePoint> points;

    for (const auto entry : json["timeline"])
    {
        // Malformed entries are skipped, not fatal; a third, PPQ element is never read here.
        if (! entry.isArray() || entry.size() < 2)
            continue;

        const auto fileSample = entry[0].wholeNumber();
        const auto hostPosition = hostPositionFromJson (entry[1]);

        // Made-up positions would misplace the stem; better to have no timeline at all.
        if (! fileSample.has_value() || hostPosition == HostPositions::unknown)
            return {};

        points.push_back ({ *fileSample, hostPosition });
    }

    // Reached only when every usable entry had both positions; a missing or non-boolean flag
    // counts as incomplete.
    timelineComplete = json["timelineComplete"].boolean().value_or (false);
    return points;
}

JsonValue readCaptureMetadata (const juce::File& file)
{
    return JsonReader::readFile (file, maxCaptureMetadataBytes);
}

bool writeCaptureMetadata (const juce::var& json, const juce::File& file)
{
    const auto text = juce::JSON::toString (json, false, 15);
    return file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
