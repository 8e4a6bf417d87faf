#include "shared/capture/CaptureMetadata.h"

#include "shared/capture/CaptureEngine.h"

#include <cmath>

namespace
{
    juce::var ppqOrNull (double ppq)
    {
        return std::isfinite (ppq) ? juce::var (ppq) : juce::var();
    }

    bool isFiniteNumber (const juce::var& value)
    {
        return value.isInt() || value.isInt64() || (value.isDouble() && std::isfinite ((double) value));
    }
} // namespace

juce::var CaptureEngine::Result::toJson() const
{
    juce::Array<juce::var> timelineEntries;

    for (size_t i = 0; i < timeline.size(); ++i)
    {
        const auto ppq = i < timelinePpq.size() ? timelinePpq[i] : std::numeric_limits<double>::quiet_NaN();
        timelineEntries.add (juce::Array<juce::var> { timeline[i].fileSample, timeline[i].hostPosition, ppqOrNull (ppq) });
    }

    auto object = std::make_unique<juce::DynamicObject>();

    // The name only: the full path would carry the user's home folder into files that travel.
    object->setProperty ("file", file.getFileName());
    object->setProperty ("sampleRate", sampleRate);
    object->setProperty ("channels", channels);
    object->setProperty ("offline", offline);
    object->setProperty ("samples", samples);
    object->setProperty ("timelineStartSamples", timelineStartSamples);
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

std::vector<TimelinePoint> readStemTimeline (const juce::var& json, bool& timelineComplete)
{
    timelineComplete = false;

    if (json.getDynamicObject() == nullptr)
        return {};

    const auto complete = json["timelineComplete"];
    std::vector<TimelinePoint> points;

    if (const auto* entries = json["timeline"].getArray())
    {
        for (const auto& entry : *entries)
        {
            const auto* items = entry.getArray();

            if (items == nullptr || items->size() < 2)
                continue;

            // Made-up positions would misplace the stem; better to have no timeline at all.
            if (! isFiniteNumber (items->getReference (0)) || ! isFiniteNumber (items->getReference (1)))
                return {};

            points.push_back ({ (juce::int64) items->getReference (0), (juce::int64) items->getReference (1) });
        }
    }

    timelineComplete = complete.isBool() && (bool) complete;
    return points;
}

bool writeCaptureMetadata (const juce::var& json, const juce::File& file)
{
    const auto text = juce::JSON::toString (json, false, 15);
    return file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
