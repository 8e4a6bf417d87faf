#include "mixvane/service/AnswerFigures.h"

#include "shared/capture/JsonText.h"

namespace AnswerFigures
{
    namespace
    {
        // A number, or a text of decimal digits: the identity services send their seconds as texts, and
        // any figure may arrive as one.
        std::optional<juce::int64> wholeNumber (const juce::var& value, juce::int64 lowest, juce::int64 highest)
        {
            if (! value.isString())
                return jsonWholeNumber (value, lowest, highest);

            const auto text = value.toString();
            const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

            // Eighteen digits always fit in 64 bits.
            if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
                return std::nullopt;

            return jsonWholeNumber (text.getLargeIntValue(), lowest, highest);
        }
    } // namespace

    juce::int64 storageBytes (const juce::var& value)
    {
        return wholeNumber (value, 0, maxStorageBytes).value_or (0);
    }

    int versionNumber (const juce::var& value)
    {
        return (int) wholeNumber (value, 0, maxVersionNumber).value_or (0);
    }

    juce::int64 versionCount (const juce::var& value)
    {
        const auto isFigure = value.isInt() || value.isInt64() || value.isDouble() ||
                              (value.isString() && value.toString().trimCharactersAtStart ("-").isNotEmpty() &&
                               value.toString().trimCharactersAtStart ("-").containsOnly ("0123456789"));

        if (! isFigure)
            return 0;

        return wholeNumber (value, 0, maxVersionNumber).value_or (unknownVersionCount);
    }

    juce::int64 timestamp (const juce::var& value)
    {
        return wholeNumber (value, 0, maxTimestamp).value_or (0);
    }

    juce::int64 idTokenExpiry (juce::int64 nowMilliseconds, const juce::var& expiresInSeconds)
    {
        const auto seconds = wholeNumber (expiresInSeconds, 0, maxTokenLifetimeSeconds);
        return nowMilliseconds + seconds.value_or (0) * 1000;
    }
} // namespace AnswerFigures
