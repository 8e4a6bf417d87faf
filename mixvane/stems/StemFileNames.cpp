#include "mixvane/stems/StemFileNames.h"

namespace
{
    // Linux file names hold at most 255 bytes: leave room for a " 999" and ".wav" after the base.
    constexpr size_t maximumBaseBytes = 200;

    juce::String limitUtf8Bytes (juce::String text, size_t maximumBytes)
    {
        while (text.getNumBytesAsUTF8() > maximumBytes)
            text = text.dropLastCharacters (1);

        return text;
    }

    juce::String legalFileBase (const juce::String& name, const juce::String& fallback)
    {
        const auto legal = limitUtf8Bytes (juce::File::createLegalFileName (name.trim()), maximumBaseBytes).trim();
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

juce::String stemArchiveFolderName (const juce::String& zipName)
{
    const auto legal = legalFileBase (zipName, "Stems");
    return legal.containsOnly (".") ? juce::String ("Stems") : legal;
}
