#pragma once

#include "platform/FontFallback.h"
#include "shared/ui/FontCharacterMap.h"

#include <memory>
#include <unordered_map>
#include <vector>

/** An embedded typeface that draws every character it has a glyph for itself, and each run of characters
    it lacks (other scripts, emoji) in the typeface of the system that the fallback names, so that a name
    in any script is drawn instead of boxes. Text it covers whole is measured and drawn exactly as the
    embedded typeface alone would. JUCE 7 has no fallback of its own that would reach every glyph.

    The embedded typeface's glyph numbers stay as they are; a glyph of the fallback is numbered by its
    character with a flag above every code point, never by the order the typefaces were found in: JUCE's
    glyph cache knows a glyph by its font's name, style and height and its number, across instances.
*/
class TypefaceWithFallback final : public juce::Typeface
{
public:
    /** The embedded font file (copied), the weight name the fallback's typefaces are chosen by, and the
        fallback (nullptr: boxes stay boxes).
    */
    TypefaceWithFallback (const void* fontFileData, size_t size, const juce::String& weight,
                          std::shared_ptr<FontFallback> fallback);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override;
    bool isHinted() const override;

    /** At most this many typefaces of the system serve one embedded typeface. */
    static constexpr int maxFallbackTypefaces = 64;

private:
    struct Run
    {
        juce::Typeface::Ptr typeface;
        int source; // 0 for the embedded typeface
        juce::String text;
    };

    static constexpr int fallbackGlyph = 1 << 21; // above every code point and every glyph number of a font

    TypefaceWithFallback (juce::Typeface::Ptr embedded, const void* fontFileData, size_t size,
                          const juce::String& weight, std::shared_ptr<FontFallback> fallback);

    juce::Typeface::Ptr embedded;
    FontCharacterMap characterMap;
    juce::String weight;
    std::shared_ptr<FontFallback> fallback;

    juce::CriticalSection lock;
    std::vector<juce::Typeface::Ptr> sources; // the embedded typeface first
    std::unordered_map<juce::juce_wchar, int> sourceOfCharacter;

    int sourceFor (juce::juce_wchar character);
    std::vector<Run> splitIntoRuns (const juce::String& text);
    std::pair<juce::Typeface::Ptr, int> typefaceOfGlyph (int glyphNumber);
};
