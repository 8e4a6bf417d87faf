#include "shared/capture/JsonText.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

namespace
{
    juce::String nested (int depth, const juce::String& inner = "1")
    {
        return juce::String::repeatedString ("[", depth) + inner + juce::String::repeatedString ("]", depth);
    }

    juce::String asText (const juce::var& value)
    {
        return juce::JSON::toString (value, true);
    }
} // namespace

struct JsonTextCase
{
    const char* name;
    juce::String text;
    juce::String expected; // compact JSON of the parsed value; "" for void
};

class JsonTextTable : public testing::TestWithParam<JsonTextCase>
{
};

TEST_P (JsonTextTable, ParsesWhatJuceCanAndBoundsTheRest)
{
    const auto& testCase = GetParam();
    const auto parsed = parseJsonText (testCase.text);

    if (testCase.expected.isEmpty())
        EXPECT_TRUE (parsed.isVoid()) << asText (parsed).substring (0, 80);
    else
        EXPECT_EQ (asText (parsed), testCase.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, JsonTextTable,
    testing::Values (
        JsonTextCase { "plainObject", R"({"a": [1, "x"], "b": null})", R"({"a": [1, "x"], "b": null})" },
        JsonTextCase { "largestInteger", "[9223372036854775807]", "[9223372036854775807]" },
        JsonTextCase { "lowestIntegerIsNull", "[-9223372036854775808]", "[null]" },
        JsonTextCase { "hugeIntegerIsNull", "[123456789012345678901234567890]", "[null]" },
        JsonTextCase { "decimalsStay", "[1.5, -2e3]", "[1.5, -2000.0]" },
        JsonTextCase { "digitsInStringsStay", R"(["99999999999999999999 [[["])", R"(["99999999999999999999 [[["])" },
        JsonTextCase { "nestingAtTheLimit", nested (maxJsonNesting), nested (maxJsonNesting) },
        JsonTextCase { "nestingPastTheLimit", nested (maxJsonNesting + 1), "" },
        JsonTextCase { "aMillionOpenBrackets", juce::String::repeatedString ("[", 1000000), "" },
        JsonTextCase { "bracketsInStringsDoNotCount", "[\"" + juce::String::repeatedString ("{", 1000) + "\"]",
                       "[\"" + juce::String::repeatedString ("{", 1000) + "\"]" }),
    NamedAfterCase());
