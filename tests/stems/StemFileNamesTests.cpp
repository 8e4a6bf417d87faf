/*
 * Checks the rules that turn free-text names into stem file names and archive names.
 * uniqueStemFileName trims and strips a name, falls back to "Stem" when nothing is left, numbers
 * repeats without regard to case, and adds each result to the caller's used list. stemArchiveName
 * and stemArchiveFolderName share its length rule: at most 128 characters and 200 UTF-8 bytes,
 * shortened only between whole characters. The folder name also refuses names made only of dots.
 */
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

    // "Vox 2" is taken first, so the third "Vox" skips to 3; ".." stays as a file name, since
    // ".wav" follows it.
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

        // Each call adds exactly one name to used, duplicates included in their numbered form.
        EXPECT_EQ (used.size(), (int) testCase.names.size());
    }
}

TEST (StemFileNames, LongNamesFitALinuxFileNameWithTheirNumberAndExtension)
{
    juce::StringArray used;

    const auto ascii = uniqueStemFileName (juce::String::repeatedString ("x", 300), used);
    // The 128-character cap applies before the byte limit for ASCII.
    EXPECT_EQ (ascii, juce::String::repeatedString ("x", 128));

    // 128 characters of 4 UTF-8 bytes each would be 512 bytes; the name is shortened by whole characters.
    const auto wide = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8"), 300);
    const auto first = uniqueStemFileName (wide, used);
    const auto second = uniqueStemFileName (wide, used);

    // At 4 bytes a character, 50 characters make exactly 200 bytes; the " 2" suffix and ".wav" add
    // 6 more, 206 bytes, within 255.
    EXPECT_LE (first.getNumBytesAsUTF8(), 200u);
    EXPECT_GT (first.getNumBytesAsUTF8(), 190u);
    EXPECT_TRUE (wide.startsWith (first));
    EXPECT_EQ (second, first + " 2");
    EXPECT_LE ((second + ".wav").getNumBytesAsUTF8(), 255u);
}

TEST (StemFileNames, ArchiveFolderNeverClimbsOut)
{
    EXPECT_EQ (stemArchiveFolderName ("Anthem v3 stems"), "Anthem v3 stems");
    // Slashes are removed, but the result keeps its dots because it holds other characters too.
    EXPECT_EQ (stemArchiveFolderName ("../up"), "..up");

    // Names that are empty, all dots or all slashes once trimmed fall back to "Stems".
    for (const auto* climbing : { "..", ".", "...", " .. ", "", "/" })
        EXPECT_EQ (stemArchiveFolderName (climbing), "Stems") << climbing;
}

TEST (StemFileNames, LongNamesAreCutByUtf8BytesAndNeverInsideACharacter)
{
    constexpr auto maximumBytes = 200;
    const auto repeated = [] (const char* utf8, int times)
    { return juce::String::repeatedString (juce::CharPointer_UTF8 (utf8), times); };

    const auto cjk = "\xe9\x9f\xb3";                                    // 3 bytes
    const auto guitar = "\xf0\x9f\x8e\xb8";                             // 4 bytes
    const auto accented = "\xe9\x9f\xb3\xcc\x81";                       // cjk + combining acute: 5 bytes
    const auto thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";     // + skin tone: 8 bytes
    const auto flag = "\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5";               // two regional indicators: 8 bytes
    const auto family = "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"; // woman, joiner, girl: 11 bytes

    struct Case
    {
        const char* what;
        juce::String name;
        juce::String expected;
    };

    // Worked sizes: 66 × 3 + 2 = 200 fits, and 85 × 3 is cut to 66 × 3 = 198. "ab" + 40 × 5 = 202
    // drops a whole 5-byte group to reach 197, and 63 × 3 + 11 = 200 fits. With 64 × 3 = 192, the
    // 11-byte group is dropped whole even though a partial prefix would fit.
    const Case cases[] = {
        { "CJK exactly at the limit", repeated (cjk, 66) + "ab", repeated (cjk, 66) + "ab" },
        { "CJK one byte past it", repeated (cjk, 66) + "abc", repeated (cjk, 66) + "ab" },
        { "CJK cut by whole characters", repeated (cjk, 85), repeated (cjk, 66) },
        { "emoji exactly at the limit", repeated (guitar, 50), repeated (guitar, 50) },
        { "emoji one past it", repeated (guitar, 51), repeated (guitar, 50) },
        { "combining marks exactly at the limit", repeated (accented, 40), repeated (accented, 40) },
        { "a letter keeps its combining mark", "ab" + repeated (accented, 40), "ab" + repeated (accented, 39) },
        { "an emoji keeps its skin tone", "abcd" + repeated (thumbsUpMedium, 25),
          "abcd" + repeated (thumbsUpMedium, 24) },
        { "a flag keeps both its letters", "a" + repeated (flag, 25), "a" + repeated (flag, 24) },
        { "a joined emoji at the limit", repeated (cjk, 63) + family, repeated (cjk, 63) + family },
        { "a joined emoji is never left with its joiner", repeated (cjk, 64) + family, repeated (cjk, 64) },
        { "128 characters at most", repeated ("x", 129), repeated ("x", 128) },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        ASSERT_LE (testCase.expected.getNumBytesAsUTF8(), (size_t) maximumBytes);

        // One rule for the three kinds of name.
        juce::StringArray used;
        EXPECT_EQ (stemArchiveName (testCase.name), testCase.expected);
        EXPECT_EQ (stemArchiveFolderName (testCase.name), testCase.expected);
        // A fresh used list per case keeps earlier cases from numbering this one.
        EXPECT_EQ (uniqueStemFileName (testCase.name, used), testCase.expected);
    }
}
