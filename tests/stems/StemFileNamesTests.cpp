#include "mixvane/stems/StemFileNames.h"

#include <gtest/gtest.h>

TEST (StemFileNames, NamesAreLegalAndUniqueIgnoringCase)
{
    struct Case
    {
        const char* what;
        std::vector<juce::String> names;
        std::vector<juce::String> expected;
    };

    const Case cases[] = {
        { "repeats count on from 2", { "Drums", "Drums", "drums" }, { "Drums", "Drums 2", "drums 3" } },
        { "white space is trimmed", { "  Bass  ", "Bass" }, { "Bass", "Bass 2" } },
        { "empty or illegal-only names", { "", "   ", "/\\:*?\"<>|" }, { "Stem", "Stem 2", "Stem 3" } },
        { "path characters are removed", { "../../etc/passwd", "a\\b", ".." }, { "....etcpasswd", "ab", ".." } },
        { "a numbered name already taken", { "Vox 2", "Vox", "Vox" }, { "Vox 2", "Vox", "Vox 3" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        juce::StringArray used;

        for (size_t index = 0; index < testCase.names.size(); ++index)
            EXPECT_EQ (uniqueStemFileName (testCase.names[index], used), testCase.expected[index]);

        EXPECT_EQ (used.size(), (int) testCase.names.size());
    }
}

TEST (StemFileNames, LongNamesFitALinuxFileNameWithTheirNumberAndExtension)
{
    juce::StringArray used;

    const auto ascii = uniqueStemFileName (juce::String::repeatedString ("x", 300), used);
    EXPECT_EQ (ascii, juce::String::repeatedString ("x", 128));

    // 128 characters of 4 UTF-8 bytes each would be 512 bytes; the name is shortened by whole characters.
    const auto wide = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8"), 300);
    const auto first = uniqueStemFileName (wide, used);
    const auto second = uniqueStemFileName (wide, used);

    EXPECT_LE (first.getNumBytesAsUTF8(), 200u);
    EXPECT_GT (first.getNumBytesAsUTF8(), 190u);
    EXPECT_TRUE (wide.startsWith (first));
    EXPECT_EQ (second, first + " 2");
    EXPECT_LE ((second + ".wav").getNumBytesAsUTF8(), 255u);
}

TEST (StemFileNames, ArchiveFolderNeverClimbsOut)
{
    EXPECT_EQ (stemArchiveFolderName ("Anthem v3 stems"), "Anthem v3 stems");
    EXPECT_EQ (stemArchiveFolderName ("../up"), "..up");

    for (const auto* climbing : { "..", ".", "...", " .. ", "", "/" })
        EXPECT_EQ (stemArchiveFolderName (climbing), "Stems") << climbing;
}
