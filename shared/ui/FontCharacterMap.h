#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The characters a TrueType or OpenType font file has glyphs for, read from its character map (the
    "cmap" table's Unicode subtable, format 4 or 12). Only for font files the product embeds: a file it
    cannot read has no characters.
*/
class FontCharacterMap
{
public:
    FontCharacterMap (const void* fontFileData, size_t size);

    bool contains (juce::juce_wchar character) const;

    /** How many characters the font has glyphs for. */
    size_t size() const noexcept { return characters.size(); }

private:
    std::vector<juce::juce_wchar> characters; // ascending

    void readFormat4 (const juce::uint8* subtable, size_t available);
    void readFormat12 (const juce::uint8* subtable, size_t available);
};
