#include "mixvane/stems/StemFileNames.h"

#include <vector>

namespace
{
    // File names hold at most 255 bytes (Linux) or 255 UTF-16 units (Windows): the base leaves room for
    // a " 999" and an extension. JUCE's own cut at 128 characters stays, which keeps a long ASCII name's
    // path within Windows' 260 characters.
    constexpr size_t maximumBaseBytes = 200;
    constexpr size_t maximumBaseCharacters = 128;
    constexpr juce::juce_wchar zeroWidthJoiner = 0x200d;

    // Code points that belong to the character before them: combining marks, variation selectors, skin
    // tones and emoji tags, and whatever follows a zero-width joiner.
    bool extendsPrevious (juce::juce_wchar c)
    {
        return (c >= 0x0300 && c <= 0x036f) || (c >= 0x1ab0 && c <= 0x1aff) || (c >= 0x1dc0 && c <= 0x1dff) ||
               (c >= 0x20d0 && c <= 0x20ff) || (c >= 0xfe20 && c <= 0xfe2f) || (c >= 0xfe00 && c <= 0xfe0f) ||
               (c >= 0xe0100 && c <= 0xe01ef) || (c >= 0x1f3fb && c <= 0x1f3ff) || (c >= 0xe0020 && c <= 0xe007f) ||
               c == zeroWidthJoiner;
    }

    bool isRegionalIndicator (juce::juce_wchar c)
    {
        return c >= 0x1f1e6 && c <= 0x1f1ff;
    }

    // True when keeping the first `count` code points would end inside a character: before one of its
    // marks, after a joiner, or between the two letters of a flag.
    bool endsInsideACharacter (const std::vector<juce::juce_wchar>& codePoints, size_t count)
    {
        if (count == 0 || count >= codePoints.size())
            return false;

        if (extendsPrevious (codePoints[count]) || codePoints[count - 1] == zeroWidthJoiner)
            return true;

        if (! isRegionalIndicator (codePoints[count]))
            return false;

        size_t indicatorsBefore = 0;

        while (indicatorsBefore < count && isRegionalIndicator (codePoints[count - 1 - indicatorsBefore]))
            ++indicatorsBefore;

        return indicatorsBefore % 2 == 1;
    }

    // The longest start of the text within both limits that ends on a whole character.
    juce::String keepWholeCharacters (const juce::String& text, size_t maximumCharacters, size_t maximumBytes)
    {
        std::vector<juce::juce_wchar> codePoints;

        for (auto character = text.getCharPointer(); ! character.isEmpty();)
            codePoints.push_back (character.getAndAdvance());

        size_t count = 0;

        for (size_t bytes = 0; count < codePoints.size() && count < maximumCharacters; ++count)
        {
            bytes += juce::CharPointer_UTF8::getBytesRequiredFor (codePoints[count]);

            if (bytes > maximumBytes)
                break;
        }

        if (count == codePoints.size())
            return text;

        while (endsInsideACharacter (codePoints, count))
            --count;

        return juce::String (juce::CharPointer_UTF32 (codePoints.data()), count);
    }

    juce::String legalFileBase (const juce::String& name, const juce::String& fallback)
    {
        // Shortened before the illegal characters go, so that JUCE's own cut, which may split a letter
        // from its accent, never applies.
        const auto shortened = keepWholeCharacters (name.trim(), maximumBaseCharacters, maximumBaseBytes);
        const auto legal = juce::File::createLegalFileName (shortened).trim();
        return legal.isEmpty() ? fallback : legal;
    }
} // namespace

juce::String uniqueStemFileName (const juce::String& stemName, juce::StringArray& usedNames)
{
    const auto base = legalFileBase (stemName, "Stem");
    auto candidate = base;

    for (int number = 2; usedNames.contains (candidate, true); ++number)
        candidate = base + " " + juce::String (number);

    usedNames.add (candidate);
    return candidate;
}

juce::String stemArchiveName (const juce::String& wantedName)
{
    const auto legal = legalFileBase (wantedName, "Stems");
    return legal.containsOnly (".") ? juce::String ("Stems") : legal;
}

juce::String stemArchiveFolderName (const juce::String& zipName)
{
    return stemArchiveName (zipName);
}
