/*
 * Tests JsonReader, which reads strict JSON into JsonValue trees. It limits nesting depth and
 * object member count, asks a stop callback at intervals of input bytes, and caps the size of
 * files it reads. A table of cases compares jsonValueText of each result with the expected compact
 * text, where an empty text means a missing value. Further tests cover UTF-8 checking and typed
 * queries that give nullopt or a missing value on a type mismatch. They also cover repeated names,
 * values keeping their document alive, and the stop callback's timing.
 */
#include "shared/readers/JsonReader.h"
#include "tests/support/JsonValueText.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Wraps inner in depth brackets on each side: nested (3) gives [[[1]]].
    juce::String nested (int depth, const juce::String& inner = "1")
    {
        return juce::String::repeatedString ("[", depth) + inner + juce::String::repeatedString ("]", depth);
    }

    // Member names are m0, m1 and so on, all distinct: objectWithMembers (2) gives {"m0": 0, "m1":
    // 1}.
    juce::String objectWithMembers (int count)
    {
        juce::StringArray members;

        for (int i = 0; i < count; ++i)
            members.add ("\"m" + juce::String (i) + "\": " + juce::String (i));

        return "{" + members.joinIntoString (", ") + "}";
    }

    // The length is taken with strlen, so the byte strings passed here must contain no zero byte.
    JsonValue readBytes (const char* bytes)
    {
        return JsonReader::read (bytes, std::strlen (bytes));
    }
} // namespace

struct JsonReaderCase
{
    const char* name;
    juce::String text;
    juce::String expected; // compact JSON of the value read; "" for a missing value
};

class JsonReaderTable : public testing::TestWithParam<JsonReaderCase>
{
};

TEST_P (JsonReaderTable, ReadsStrictJsonAndBoundsTheRest)
{
    const auto& testCase = GetParam();
    const auto* bytes = testCase.text.toRawUTF8();
    // Reads from a pointer and a byte count, the same entry point the raw-byte tests use.
    const auto value = JsonReader::read (bytes, std::strlen (bytes));

    EXPECT_EQ (jsonValueText (value), testCase.expected);
}

// The limit cases are built from maxNesting and maxObjectMembers, so they follow those constants:
// one past either limit gives a missing value. Very deep input, such as a million open brackets or
// 200000 levels, must also come back missing, while brackets inside a string do not count toward
// depth. An integer beyond 64 bits becomes a double, but 1e400 is refused. A scalar at the top is
// refused, while text after a complete top value is ignored. A broken surrogate becomes the
// replacement character, but one cut off by the end of the text gives no JSON at all.
INSTANTIATE_TEST_SUITE_P (
    Cases, JsonReaderTable,
    testing::Values (
        JsonReaderCase { "plainObject", R"({"a": [1, "x"], "b": null, "c": true})",
                         R"({"a": [1, "x"], "b": null, "c": true})" },
        JsonReaderCase { "largestInteger", "[9223372036854775807]", "[9223372036854775807]" },
        JsonReaderCase { "lowestInteger", "[-9223372036854775808]", "[-9223372036854775808]" },
        JsonReaderCase { "hugeIntegerIsADouble", "[123456789012345678901234567890]", "[1.234567890123457e29]" },
        JsonReaderCase { "decimalsStay", "[1.5, -2e3]", "[1.5, -2000.0]" },
        JsonReaderCase { "digitsInStringsStay", R"(["99999999999999999999 [[["])", R"(["99999999999999999999 [[["])" },
        JsonReaderCase { "nestingAtTheLimit", nested (JsonReader::maxNesting), nested (JsonReader::maxNesting) },
        JsonReaderCase { "nestingPastTheLimit", nested (JsonReader::maxNesting + 1), "" },
        JsonReaderCase { "aMillionOpenBrackets", juce::String::repeatedString ("[", 1000000), "" },
        JsonReaderCase { "bracketsInStringsDoNotCount", "[\"" + juce::String::repeatedString ("{", 1000) + "\"]",
                         "[\"" + juce::String::repeatedString ("{", 1000) + "\"]" },
        JsonReaderCase { "twoHundredThousandLevels", nested (200000), "" },
        JsonReaderCase { "singleQuotesHideNoDepth", "['\"', " + nested (200000) + ", '\"']", "" },
        JsonReaderCase { "singleQuotedStringIsNoJson", "['a']", "" },
        JsonReaderCase { "doubleBeyondItsRangeIsNoJson", "[1e400]", "" }, JsonReaderCase { "minusAtTheEnd", "[-", "" },
        JsonReaderCase { "minusWithoutDigits", "[-]", "" }, JsonReaderCase { "fractionWithoutDigits", "[1.]", "" },
        JsonReaderCase { "exponentWithoutDigits", "[1e+]", "" },
        JsonReaderCase { "escapesAndSurrogatePairs", R"(["a\"\\\/\b\f\n\r\t\u00e9\ud83c\udfb5"])",
                         R"(["a\"\\/\b\f\n\r\t\u00e9\ud83c\udfb5"])" },
        // Half an emoji, as JavaScript writes a text cut inside one, reads as the replacement character.
        JsonReaderCase { "loneSurrogateReadsAsReplacement", R"(["\ud800x"])", R"(["\ufffdx"])" },
        JsonReaderCase { "loneLowSurrogateBeforeAPair", R"(["\uDE00\ud83c\udfb5"])", R"(["\ufffd\ud83c\udfb5"])" },
        JsonReaderCase { "highSurrogateBeforeAPair", R"(["\ud83c\ud83c\udfb5"])", R"(["\ufffd\ud83c\udfb5"])" },
        JsonReaderCase { "highSurrogateAtTheEndOfAText", R"({"\ud83c": "\ud83c"})", R"({"\ufffd": "\ufffd"})" },
        JsonReaderCase { "anEscapedBackslashEscapesNoSurrogate", R"(["\\ud800"])", R"(["\\ud800"])" },
        JsonReaderCase { "aSurrogateCutByTheEndIsNoJson", R"(["\ud83)", "" },
        JsonReaderCase { "unknownEscapeIsNoJson", R"(["\q"])", "" },
        JsonReaderCase { "unfinishedString", R"(["abc)", "" }, JsonReaderCase { "missingComma", "[1 2]", "" },
        JsonReaderCase { "trailingComma", "[1,]", "" },
        JsonReaderCase { "emptyNameIsAName", R"({"": 1})", R"({"": 1})" },
        JsonReaderCase { "textAfterTheTopIsIgnored", "[1] trailing", "[1]" },
        JsonReaderCase { "scalarAtTheTopIsNoJson", "12", "" }, JsonReaderCase { "emptyTextIsNoJson", "", "" },
        JsonReaderCase { "membersAtTheLimit", objectWithMembers (JsonReader::maxObjectMembers),
                         objectWithMembers (JsonReader::maxObjectMembers) },
        JsonReaderCase { "membersPastTheLimit", objectWithMembers (JsonReader::maxObjectMembers + 1), "" }),
    NamedAfterCase());

TEST (JsonReader, InvalidUtf8IsNoJson)
{
    // A stray continuation byte or a lead byte with nothing after it makes the whole read fail. So
    // does an overlong encoding between the digits of a number.
    EXPECT_FALSE (readBytes ("[\"a\x80\xc3\"]").exists());
    EXPECT_FALSE (readBytes ("[9223372036854775807\xc0\x80"
                             "9]")
                      .exists());
    // A valid two-byte sequence reads as one character of the text.
    EXPECT_EQ (readBytes ("[\"caf\xc3\xa9\"]")[0].text(), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
}

// Each query checks the type first. A mismatched type gives nullopt, or a missing value for
// indexing, and a missing value can be indexed further and stays missing.
TEST (JsonReader, EveryQueryChecksTheType)
{
    const auto value = JsonReader::read (
        R"({"text": "t", "number": 12, "half": 1.5, "flag": false, "list": [1, 2], "object": {"a": 1}, "none": null})");

    ASSERT_TRUE (value.isObject());
    EXPECT_EQ (value["text"].text(), juce::String ("t"));
    EXPECT_EQ (value["number"].text(), std::nullopt);
    EXPECT_EQ (value["number"].wholeNumber(), 12);
    // wholeNumber with a range gives nullopt for 12 when the range ends at 11.
    EXPECT_EQ (value["number"].wholeNumber (0, 11), std::nullopt);
    EXPECT_EQ (value["half"].wholeNumber(), std::nullopt);
    EXPECT_EQ (value["half"].number(), 1.5);
    EXPECT_EQ (value["text"].number(), std::nullopt);
    EXPECT_EQ (value["flag"].boolean(), false);
    EXPECT_EQ (value["object"].boolean(), std::nullopt);
    EXPECT_EQ (value["list"].size(), 2);
    EXPECT_EQ (value["list"][1].wholeNumber(), 2);
    EXPECT_FALSE (value["list"][2].exists());
    EXPECT_FALSE (value["list"]["a"].exists());
    EXPECT_EQ (value["object"]["a"].wholeNumber(), 1);
    EXPECT_EQ (value["text"].size(), 0);
    EXPECT_TRUE (value["none"].isNull());
    EXPECT_FALSE (value["missing"].exists());
    EXPECT_FALSE (value["missing"]["deeper"][3].exists());
    EXPECT_EQ (value["missing"].textOr ("fallback"), "fallback");
    // Index 3 is "flag", so members keep the order they have in the text.
    EXPECT_EQ (value.getMemberName (3), "flag");

    auto elements = 0;

    // Two numbers in the list add 2; iterating the object must yield nothing, since any member
    // would add 100.
    for (const auto element : value["list"])
        elements += element.isNumber() ? 1 : 100;

    for (const auto member : value["object"])
        elements += member.exists() ? 100 : 100;

    EXPECT_EQ (elements, 2) << "an object is no list";
}

TEST (JsonReader, ARepeatedNameGivesItsLastValue)
{
    const auto value = JsonReader::read (R"({"a": 1, "b": 2, "a": 3})");

    // The last of the repeated names wins on lookup, yet size still counts all three members.
    EXPECT_EQ (value["a"].wholeNumber(), 3);
    EXPECT_EQ (value.size(), 3);
}

TEST (JsonReader, ValuesKeepTheirDocumentAlive)
{
    JsonValue member;

    {
        const auto document = JsonReader::read (R"({"a": {"b": "kept"}})");
        // The copy is taken inside the scope, and reading "b" after the document is gone shows the
        // value holds the data itself.
        member = document["a"];
    }

    EXPECT_EQ (member["b"].text(), juce::String ("kept"));
}

TEST (JsonReader, AJobAskedToStopEndsTheReadingWithinItsCheckInterval)
{
    // Each element "abcdefgh" plus its comma and space is 12 bytes; 131072 of them plus the
    // brackets and the final 1 make 1572867 bytes, enough for many check intervals.
    const auto text = "[" + juce::String::repeatedString ("\"abcdefgh\", ", 1 << 17) + "1]";
    auto questions = 0;
    const auto parsed = JsonReader::read (text,
                                          [&questions]
                                          {
                                              ++questions;
                                              return questions == 3;
                                          });

    EXPECT_FALSE (parsed.exists());
    // The callback answers yes on its third call; the reader must stop there, give a missing value
    // and ask no fourth time.
    EXPECT_EQ (questions, 3);

    questions = 0;
    EXPECT_TRUE (JsonReader::read (text, [&questions] { return ++questions < 0; }).isArray());
    // Never told to stop, the reader asks about once per stopCheckBytes of input, with at most two
    // more calls than that quotient.
    EXPECT_LE (questions, (int) ((size_t) text.getNumBytesAsUTF8() / JsonReader::stopCheckBytes) + 2);
}

TEST (JsonReader, LeadingWhiteSpaceNeitherSkipsNorDelaysTheStopQuestion)
{
    const auto body = "[" + juce::String::repeatedString ("\"abcdefgh\", ", 1 << 17) + "1]";

    // One run has just over one interval of spaces and the other just over three, so the stop
    // question must come up while leading white space is still being skipped.
    for (const auto spaces : { (int) JsonReader::stopCheckBytes + 1, 3 * (int) JsonReader::stopCheckBytes + 5 })
    {
        SCOPED_TRACE (spaces);
        const auto text = juce::String::repeatedString (" ", spaces) + body;
        auto questions = 0;
        const auto parsed = JsonReader::read (text,
                                              [&questions]
                                              {
                                                  ++questions;
                                                  return questions == 8;
                                              });

        EXPECT_FALSE (parsed.exists());
        EXPECT_EQ (questions, 8);

        questions = 0;
        EXPECT_TRUE (JsonReader::read (text, [&questions] { return ++questions < 0; }).isArray());
        // The lower bound shows that the skipped spaces still count toward the check interval.
        EXPECT_GE (questions, (int) ((size_t) text.getNumBytesAsUTF8() / JsonReader::stopCheckBytes));
        EXPECT_LE (questions, (int) ((size_t) text.getNumBytesAsUTF8() / JsonReader::stopCheckBytes) + 2);
    }
}

TEST (JsonReader, AFileLargerThanItsLimitIsNotRead)
{
    const auto file = juce::File::createTempFile ("json");
    ASSERT_TRUE (file.replaceWithText (R"({"a": "0123456789"})"));

    // The file is 19 bytes, so a limit of 64 reads it, a limit of 8 refuses it, and a missing file
    // gives a missing value.
    EXPECT_TRUE (JsonReader::readFile (file, 64).isObject());
    EXPECT_FALSE (JsonReader::readFile (file, 8).exists());
    EXPECT_FALSE (JsonReader::readFile (file.getSiblingFile ("missing.json"), 64).exists());
    file.deleteFile();
}
