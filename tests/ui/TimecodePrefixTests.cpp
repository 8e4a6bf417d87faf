/*
 * Table-driven checks of parseTimecodePrefix. It reads an M:SS or H:MM:SS mark at the start of a
 * comment and returns the mark's seconds, its label as written and the text after it. When no mark
 * leads, it returns seconds -1 with an empty label and rest. The second test feeds
 * hundred-thousand-character runs of spaces and digits to show such input still parses.
 */
#include "mixvane/ui/TimecodePrefix.h"

#include <gtest/gtest.h>

namespace
{
    struct TimecodeCase
    {
        const char* text;
        double seconds;
        const char* label;
        const char* rest;
    };

    // Each row holds the input, the seconds, the label and the rest. Worked example: 01:02:03
    // gives 1*3600 + 2*60 + 3 = 3723. Only one '-' or ':' after the mark is consumed, so "1:23 --
    // twice" keeps "- twice". A third pair that is not exactly two digits falls back to the M:SS
    // reading, but a third pair over 59 rejects the whole text.
    constexpr TimecodeCase timecodeCases[] = {
        { "1:23 - great drop", 83.0, "1:23", "great drop" },
        { "01:02:03: check the bass", 3723.0, "01:02:03", "check the bass" },
        { "1:02:03 - intro", 3723.0, "1:02:03", "intro" },
        { "0:45 nice", 45.0, "0:45", "nice" },
        { "1:02:", 62.0, "1:02", "" },
        { "1:23", 83.0, "1:23", "" },
        { "  \t1:23\t-\t tight", 83.0, "1:23", "tight" },
        { "\n12:34:56 wide", 45296.0, "12:34:56", "wide" },
        { "99:59:59 last", 359999.0, "99:59:59", "last" },
        { "0:00 start", 0.0, "0:00", "start" },
        { "59:59 edge", 3599.0, "59:59", "edge" },
        { "1:23 -- twice", 83.0, "1:23", "- twice" },
        { "1:23:: two colons", 83.0, "1:23", ": two colons" },
        { "1:23 :", 83.0, "1:23", "" },
        { "1:23abc", 83.0, "1:23", "abc" },
        { "1:02:034 more", 62.0, "1:02", "034 more" }, // a third pair followed by a digit is not part of it
        { "1:02:3 short", 62.0, "1:02", "3 short" },
        { "1:02:60 late", -1.0, "", "" }, // the seconds of a full timecode are checked too
        { "1:2 text", -1.0, "", "" },
        { "123:45 text", -1.0, "", "" },
        { "1:60 text", -1.0, "", "" },
        { "10:60 take", -1.0, "", "" },
        { "12:345 take", -1.0, "", "" },
        { "1:023", -1.0, "", "" },
        { "a 1:23", -1.0, "", "" },
        { ":23", -1.0, "", "" },
        { "", -1.0, "", "" },
        { "\xc2\xa0"
          "1:23 after a no-break space",
          -1.0, "", "" },
        { "\xd9\xa1:23 Arabic-Indic digit", -1.0, "", "" },
    };
} // namespace

TEST (TimecodePrefix, ReadsTheAcceptedFormsAndRejectsTheRest)
{
    for (const auto& c : timecodeCases)
    {
        // Tags any failure with the input text, so the failing row can be told apart in the loop.
        SCOPED_TRACE (juce::String::fromUTF8 (c.text).toStdString());
        const auto result = parseTimecodePrefix (juce::String::fromUTF8 (c.text));
        // Exact double comparison holds because every expected value is a whole number of seconds.
        EXPECT_EQ (result.seconds, c.seconds);
        EXPECT_EQ (result.label, juce::String::fromUTF8 (c.label));
        EXPECT_EQ (result.rest, juce::String::fromUTF8 (c.rest));
    }
}

TEST (TimecodePrefix, AHundredThousandSpacesBeforeATimecodeAreReadInOnePass)
{
    // The pattern run by std::regex overflowed the stack on such a comment and took the host down.
    const auto spaces = juce::String::repeatedString (" ", 100000);
    // The rest is not trimmed at its end, so the trailing run of spaces and the "x" stay in it.
    const auto result = parseTimecodePrefix (spaces + "1:02:03 - after the spaces" + spaces + "x");
    EXPECT_EQ (result.seconds, 3723.0);
    EXPECT_EQ (result.label, "1:02:03");
    EXPECT_EQ (result.rest, "after the spaces" + spaces + "x");

    // Whitespace on both sides of the separator is skipped before the rest begins.
    const auto between = parseTimecodePrefix ("1:23" + spaces + "-" + spaces + "end");
    EXPECT_EQ (between.seconds, 83.0);
    EXPECT_EQ (between.rest, "end");

    // A run of digits after the spaces forms no timecode, so the result is the -1 of a rejected
    // text.
    EXPECT_EQ (parseTimecodePrefix (spaces + juce::String::repeatedString ("7", 100000)).seconds, -1.0);
}
