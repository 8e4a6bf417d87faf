#include "shared/readers/OutsideText.h"

#include <gtest/gtest.h>

namespace
{
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    std::string_view bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
} // namespace

// A text is cut between two characters, whatever their length in UTF-8, and the same from bytes and from a
// String; one that fits is kept as it is.
TEST (OutsideText, KeepsTheFirstCharactersAndMarksTheCut)
{
    struct Row
    {
        juce::String text;
        int maxCharacters;
        juce::String expected;
    };

    const auto cyrillic = juce::String::fromUTF8 ("\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c"); // four characters
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8\xf0\x9f\x8e\xb9\xf0\x9f\x8e\xba");

    for (const auto& row : { Row { "", 4, "" }, Row { "Bass", 4, "Bass" }, Row { "Basses", 4, "Bas" + ellipsis },
                             Row { "Basses", 1, ellipsis }, Row { cyrillic, 4, cyrillic },
                             Row { cyrillic, 3, cyrillic.substring (0, 2) + ellipsis }, Row { emoji, 3, emoji },
                             Row { emoji, 2, emoji.substring (0, 1) + ellipsis } })
    {
        SCOPED_TRACE (row.text + " " + juce::String (row.maxCharacters));
        EXPECT_EQ (OutsideText::bounded (bytesOf (row.text), row.maxCharacters), row.expected);
        EXPECT_EQ (OutsideText::bounded (row.text, row.maxCharacters), row.expected);
    }
}
