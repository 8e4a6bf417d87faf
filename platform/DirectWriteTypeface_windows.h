#pragma once

#include <juce_graphics/juce_graphics.h>

#include <dwrite.h>

/** A typeface of the system drawn from DirectWrite's outlines of one font face. JUCE 7's own Windows
    typeface in this build reads glyphs through GDI, which maps text one UTF-16 unit at a time and so finds
    no glyph for a character beyond the Basic Multilingual Plane (emoji, written as surrogate pairs).
    Glyphs are looked up by whole code points here. Any thread: DirectWrite's faces are free-threaded.
*/
class DirectWriteTypeface final : public juce::Typeface
{
public:
    /** Keeps a reference to the face; names are what the typeface is known by. */
    DirectWriteTypeface (IDWriteFontFace& face, const juce::String& familyName, const juce::String& faceName);
    ~DirectWriteTypeface() override;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;

private:
    IDWriteFontFace& face;
    float designUnitsPerHeight = 1.0f; // ascent plus descent: JUCE's typefaces measure in heights
    float ascent = 1.0f;
    float unitsPerEm = 1.0f;

    /** The glyph of each code point and where each begins, in heights; one more position for the end. */
    void layOut (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectWriteTypeface)
};
