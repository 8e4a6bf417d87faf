/*
 * Checks parseJsonText against a table of texts, comparing each parsed value serialised back on
 * one line by juce::JSON, or expecting void when the expected text is empty. The cases cover the
 * nesting and member bounds, 64-bit integers, number forms, escapes, invalid UTF-8 and malformed
 * text. A last test passes a stop callback and checks both how soon an answered stop ends the
 * reading and how often the callback is asked.
 */
#include "shared/capture/JsonText.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    juce::String nested (int depth, const juce::String& inner = "1")
    {
        // nested (3) gives "[[[1]]]", three levels of arrays around the inner text.
        return juce::String::repeatedString ("[", depth) + inner + juce::String::repeatedString ("]", depth);
    }

    juce::String asText (const juce::var& value)
    {
        // Compact, single-line text, so the table can hold the expected output as one string.
        return juce::JSON::toString (value, true);
    }

    juce::String objectWithMembers (int count)
    {
        // Names m0, m1 and so on are all distinct, so no duplicate merges and the member count
        // stays exact: objectWithMembers (2) is {"m0": 0, "m1": 1}.
        juce::StringArray members;

        for (int i = 0; i < count; ++i)
            members.add ("\"m" + juce::String (i) + "\": " + juce::String (i));

        return "{" + members.joinIntoString (", ") + "}";
    }

    // Bytes kept as they are, as an answer's bytes reach the reader, also when they are no UTF-8.
    juce::String withBytes (const char* bytes)
    {
        // The length is taken in bytes, so invalid sequences reach the parser instead of ending
        // the string early.
        return juce::String::fromUTF8 (bytes, (int) std::strlen (bytes));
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
    // Uses the form without a stop callback.
    const auto parsed = parseJsonText (testCase.text);

    // On failure, the first 80 characters of what was parsed are printed, as an unexpected value
    // may be huge.
    if (testCase.expected.isEmpty())
        EXPECT_TRUE (parsed.isVoid()) << asText (parsed).substring (0, 80);
    else
        EXPECT_EQ (asText (parsed), testCase.expected);
}

// Integers that do not fit a 64-bit signed value become null, unless a fraction or exponent makes
// them a double. The limit cases use the header's constants, so they stay on either side of
// whatever bounds it sets.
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
                       "[\"" + juce::String::repeatedString ("{", 1000) + "\"]" },
        JsonTextCase { "twoHundredThousandLevels", nested (200000), "" },
        JsonTextCase { "singleQuotesHideNoDepth", "['\"', " + nested (200000) + ", '\"']", "" },
        JsonTextCase { "singleQuotedStringIsNoJson", "['a']", "" },
        JsonTextCase { "droppedBytesJoinNoDigits",
                       withBytes ("[9223372036854775807\xc0\x80"
                                  "9]"),
                       "" },
        JsonTextCase { "hugeIntegerBeforeAFraction", "[123456789012345678901234567890.5]", "[1.234567890123457e29]" },
        JsonTextCase { "hugeIntegerBeforeAnExponent", "[123456789012345678901234567890e2]", "[1.234567890123457e31]" },
        JsonTextCase { "doubleBeyondItsRangeIsNull", "[1e400, -1e400, 1e-400]", "[null, null, null]" },
        JsonTextCase { "minusAtTheEnd", "[-", "" }, JsonTextCase { "minusWithoutDigits", "[-]", "" },
        JsonTextCase { "fractionWithoutDigits", "[1.]", "" }, JsonTextCase { "exponentWithoutDigits", "[1e+]", "" },
        JsonTextCase { "integersKeepJucesTypes", "[2147483647, -2147483647, 2147483648, -2147483648]",
                       "[2147483647, -2147483647, 2147483648, -2147483648]" },
        JsonTextCase { "escapesAndSurrogatePairs", R"(["a\"\\\/\b\f\n\r\t\u00e9\ud83c\udfb5"])",
                       R"(["a\"\\/\b\f\n\r\t\u00e9\ud83c\udfb5"])" },
        JsonTextCase { "loneSurrogateIsReplaced", R"(["\ud800x"])", R"(["\ufffdx"])" },
        JsonTextCase { "invalidUtf8IsReplaced", withBytes ("[\"a\x80\xc3\"]"), R"(["a\ufffd\ufffd"])" },
        JsonTextCase { "zeroCharacterIsNoJson", R"(["a\u0000"])", "" },
        JsonTextCase { "unknownEscapeIsNoJson", R"(["\q"])", "" }, JsonTextCase { "unfinishedString", R"(["abc)", "" },
        JsonTextCase { "missingComma", "[1 2]", "" }, JsonTextCase { "trailingComma", "[1,]", "" },
        JsonTextCase { "emptyNameIsNoJson", R"({"": 1})", "" },
        JsonTextCase { "laterDuplicateWins", R"({"a": 1, "b": 2, "a": 3})", R"({"a": 3, "b": 2})" },
        JsonTextCase { "textAfterTheTopIsIgnored", "[1] trailing", "[1]" },
        JsonTextCase { "scalarAtTheTopIsNoJson", "12", "" },
        JsonTextCase { "membersAtTheLimit", objectWithMembers (maxJsonObjectMembers),
                       objectWithMembers (maxJsonObjectMembers) },
        JsonTextCase { "membersPastTheLimit", objectWithMembers (maxJsonObjectMembers + 1), "" }),
    NamedAfterCase());

TEST (JsonText, AJobAskedToStopEndsTheReadingWithinItsCheckInterval)
{
    // 131,072 copies of a 12-byte element make about 1.5 MB, enough for the reading to ask the
    // callback many times.
    const auto text = "[" + juce::String::repeatedString ("\"abcdefgh\", ", 1 << 17) + "1]";
    auto questions = 0;
    const auto parsed = parseJsonText (text,
                                       [&questions]
                                       {
                                           ++questions;
                                           // The third answer asks for a stop, so the reading ends
                                           // there and its value is void.
                                           return questions == 3;
                                       });

    EXPECT_TRUE (parsed.isVoid());
    EXPECT_EQ (questions, 3);

    questions = 0;
    // The callback never asks for a stop, so the whole array is read.
    EXPECT_TRUE (parseJsonText (text, [&questions] { return ++questions < 0; }).isArray());
    // At most one question per jsonStopCheckBytes of UTF-8 text, plus two to allow for the start
    // and end.
    EXPECT_LE (questions, (int) ((size_t) text.getNumBytesAsUTF8() / jsonStopCheckBytes) + 2);
}
