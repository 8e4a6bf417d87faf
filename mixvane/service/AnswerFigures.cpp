/*
 * Reads each figure of a service answer through one helper, wholeNumber, which accepts a number or
 * a text of decimal digits within a given range. Each public reader fixes its range and turns a
 * missing or unusable value into 0, except versionCount, which tells a missing figure (0) from an
 * unusable one (unknownVersionCount).
 */
#include "mixvane/service/AnswerFigures.h"

namespace AnswerFigures
{
    namespace
    {
        // A number, or a text of decimal digits: the identity services send their seconds as texts, and
        // any figure may arrive as one.
        std::optional<juce::int64> wholeNumber (const JsonValue& value, juce::int64 lowest, juce::int64 highest)
        {
            if (! value.isString())
                return value.wholeNumber (lowest, highest);

            // The sign is set aside only to check the digits; getLargeIntValue below reads the
            // whole text, so "-5" becomes -5 and then fails any lowest bound of 0.
            const auto text = value.textOr();
            const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

            // Eighteen digits always fit in 64 bits.
            if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
                return std::nullopt;

            const auto number = text.getLargeIntValue();

            if (number < lowest || number > highest)
                return std::nullopt;

            return number;
        }
    } // namespace

    juce::int64 storageBytes (const JsonValue& value)
    {
        return wholeNumber (value, 0, maxStorageBytes).value_or (0);
    }

    int versionNumber (const JsonValue& value)
    {
        return (int) wholeNumber (value, 0, maxVersionNumber).value_or (0);
    }

    juce::int64 versionCount (const JsonValue& value)
    {
        // Decides whether there is a figure at all: a number, or a text of digits after any
        // leading minus signs. "abc" gives 0, while "-3" passes here, fails the range and gives
        // unknownVersionCount.
        const auto digits = value.textOr().trimCharactersAtStart ("-");
        const auto isFigure = value.isNumber() || (digits.isNotEmpty() && digits.containsOnly ("0123456789"));

        if (! isFigure)
            return 0;

        return wholeNumber (value, 0, maxVersionNumber).value_or (unknownVersionCount);
    }

    juce::int64 timestamp (const JsonValue& value)
    {
        return wholeNumber (value, 0, maxTimestamp).value_or (0);
    }

    juce::int64 tokenLifetimeSeconds (const JsonValue& value)
    {
        return wholeNumber (value, 0, maxTokenLifetimeSeconds).value_or (0);
    }

    juce::int64 idTokenExpiry (juce::int64 nowMilliseconds, const JsonValue& expiresInSeconds)
    {
        // Example: now 1,000,000 ms and "3600" give 4,600,000; a lifetime beyond ten years reads
        // as 0, so the expiry is now.
        return nowMilliseconds + tokenLifetimeSeconds (expiresInSeconds) * 1000;
    }
} // namespace AnswerFigures
