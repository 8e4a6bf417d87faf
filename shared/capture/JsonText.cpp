#include "shared/capture/JsonText.h"

#include <cstring>
#include <optional>

namespace
{
    constexpr auto largestMagnitude = "9223372036854775807";

    bool fitsIn64Bits (const juce::String& digits)
    {
        const auto significant = digits.trimCharactersAtStart ("0");
        const auto length = significant.length();
        const auto limitLength = (int) std::strlen (largestMagnitude);
        return length < limitLength || (length == limitLength && significant.compare (largestMagnitude) <= 0);
    }

    // One pass over the text: nesting is counted outside strings, and each number outside strings is
    // copied through unless it is an integer too large for 64 bits.
    std::optional<juce::String> boundedText (const juce::String& text)
    {
        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());
        auto inString = false;
        auto depth = 0;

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
                if (c == '[' || c == '{')
                {
                    if (++depth > maxJsonNesting)
                        return std::nullopt;
                }
                else if (c == ']' || c == '}')
                {
                    --depth;
                }

                inString = c == '"';
                result << juce::String::charToString (c);
                continue;
            }

            juce::String number = juce::String::charToString (c);

            while (! character.isEmpty() && juce::String ("0123456789.eE+-").containsChar (*character))
                number << juce::String::charToString (character.getAndAdvance());

            const auto isHugeInteger =
                ! number.containsAnyOf (".eE") && ! fitsIn64Bits (number.trimCharactersAtStart ("-"));
            result << (isHugeInteger ? juce::String ("null") : number);
        }

        return result;
    }
} // namespace

juce::var parseJsonText (const juce::String& text)
{
    const auto bounded = boundedText (text);
    return bounded.has_value() ? juce::JSON::parse (*bounded) : juce::var();
}
