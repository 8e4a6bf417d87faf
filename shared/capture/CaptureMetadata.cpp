#include "shared/capture/CaptureMetadata.h"

#include "shared/capture/CaptureEngine.h"
#include "shared/capture/HostPositions.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
    constexpr auto largestMagnitude = "9223372036854775807";

    juce::var ppqOrNull (double ppq)
    {
        return std::isfinite (ppq) ? juce::var (ppq) : juce::var();
    }

    std::optional<juce::int64> wholeNumber (const juce::var& value)
    {
        if (value.isInt() || value.isInt64())
            return (juce::int64) value;

        // 2^63 is exactly representable; every double below it in magnitude converts without overflow.
        constexpr auto limit = 9223372036854775808.0;
        const auto number = (double) value;

        if (value.isDouble() && std::isfinite (number) && number >= -limit && number < limit
            && number == std::floor (number))
            return (juce::int64) number;

        return std::nullopt;
    }

    bool fitsIn64Bits (const juce::String& digits)
    {
        const auto significant = digits.trimCharactersAtStart ("0");
        const auto length = significant.length();
        const auto limitLength = (int) std::strlen (largestMagnitude);
        return length < limitLength || (length == limitLength && significant.compare (largestMagnitude) <= 0);
    }

    // JUCE's parser gathers an integer's digits into 64 bits without a check, so a number beyond them
    // (the lowest int64 among them, which it gathers as a positive number first) would overflow.
    juce::String withHugeIntegersAsNull (const juce::String& text)
    {
        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());
        auto inString = false;

        for (auto character = text.getCharPointer(); ! character.isEmpty();)
        {
            const auto c = character.getAndAdvance();

            if (inString)
            {
                result << juce::String::charToString (c);

                if (c == '\\' && ! character.isEmpty())
                    result << juce::String::charToString (character.getAndAdvance());
                else if (c == '"')
                    inString = false;

                continue;
            }

            if (c != '-' && ! juce::CharacterFunctions::isDigit (c))
            {
                inString = c == '"';
                result << juce::String::charToString (c);
                continue;
            }

            juce::String number = juce::String::charToString (c);

            while (! character.isEmpty() && juce::String ("0123456789.eE+-").containsChar (*character))
                number << juce::String::charToString (character.getAndAdvance());

            const auto isHugeInteger = ! number.containsAnyOf (".eE") && ! fitsIn64Bits (number.trimCharactersAtStart ("-"));
            result << (isHugeInteger ? juce::String ("null") : number);
        }

        return result;
    }
} // namespace

juce::var hostPositionToJson (juce::int64 position)
{
    return position == HostPositions::unknown ? juce::var() : juce::var (position);
}

juce::int64 hostPositionFromJson (const juce::var& value)
{
    return wholeNumber (value).value_or (HostPositions::unknown);
}

juce::var CaptureEngine::Result::toJson() const
{
    juce::Array<juce::var> timelineEntries;

    for (size_t i = 0; i < timeline.size(); ++i)
    {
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

            const auto fileSample = wholeNumber (items->getReference (0));
            const auto hostPosition = hostPositionFromJson (items->getReference (1));

            // Made-up positions would misplace the stem; better to have no timeline at all.
            if (! fileSample.has_value() || hostPosition == HostPositions::unknown)
                return {};

            points.push_back ({ *fileSample, hostPosition });
        }
    }

    timelineComplete = complete.isBool() && (bool) complete;
    return points;
}

juce::var readCaptureMetadata (const juce::File& file)
{
    return juce::JSON::parse (withHugeIntegersAsNull (file.loadFileAsString()));
}

bool writeCaptureMetadata (const juce::var& json, const juce::File& file)
{
    const auto text = juce::JSON::toString (json, false, 15);
    return file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
