/*
 * A typeface that draws with an embedded font and hands each character that font lacks to a
 * typeface from a FontFallback. Text is split into runs of one source each; sources[0] is always
 * the embedded typeface, and later entries are fallbacks added on demand and never removed. Glyph
 * numbers of fallback characters carry the fallbackGlyph bit with the code point, so the outline
 * and edge-table calls, which get only a glyph number, can find the typeface again. The lock
 * covers every sourceFor call, which reads and writes the shared cache and source list.
 */
#include "shared/ui/TypefaceWithFallback.h"

namespace
{
    /** A text of a million different characters must not keep a million answers. */
    constexpr size_t maxRememberedCharacters = 65536;

    /** Below the space there are only controls, which no typeface draws. */
    constexpr juce::juce_wchar firstDrawnCharacter = 0x20;
} // namespace

// Delegates with a typeface made from the same bytes, which are read once more for the character
// map.
TypefaceWithFallback::TypefaceWithFallback (const void* fontFileData, size_t size, const juce::String& weightToUse,
                                            std::shared_ptr<FontFallback> fallbackToUse)
    : TypefaceWithFallback (juce::Typeface::createSystemTypefaceFor (fontFileData, size), fontFileData, size,
                            weightToUse, std::move (fallbackToUse))
{
}

// embeddedToUse is dereferenced at once, so it must not be null; the name and style are taken from
// it.
TypefaceWithFallback::TypefaceWithFallback (juce::Typeface::Ptr embeddedToUse, const void* fontFileData, size_t size,
                                            const juce::String& weightToUse,
                                            std::shared_ptr<FontFallback> fallbackToUse)
    : Typeface (embeddedToUse->getName(), embeddedToUse->getStyle())
    , embedded (std::move (embeddedToUse))
    , characterMap (fontFileData, size)
    , weight (weightToUse)
    , fallback (std::move (fallbackToUse))
    , sources { embedded }
{
}

// All metrics come from the embedded font, fallback glyphs included.
float TypefaceWithFallback::getAscent() const
{
    return embedded->getAscent();
}

float TypefaceWithFallback::getDescent() const
{
    return embedded->getDescent();
}

float TypefaceWithFallback::getHeightToPointsFactor() const
{
    return embedded->getHeightToPointsFactor();
}

bool TypefaceWithFallback::isHinted() const
{
    return embedded->isHinted();
}

//==============================================================================
int TypefaceWithFallback::sourceFor (juce::juce_wchar character)
{
    // Controls, characters the embedded font has and every character when there is no fallback go
    // to source 0 without touching the cache.
    if (character < firstDrawnCharacter || characterMap.contains (character) || fallback == nullptr)
        return 0;

    // The cache also keeps 0 for characters no fallback could supply, so each such character is
    // looked up only once until the cache is cleared.
    if (const auto known = sourceOfCharacter.find (character); known != sourceOfCharacter.end())
        return known->second;

    auto source = 0;

    if (const auto typeface = fallback->findTypefaceFor (character, weight))
    {
        // A typeface already in the list keeps its index; a new one gets the next.
        const auto existing = std::find (sources.begin(), sources.end(), typeface);
        source = (int) (existing - sources.begin());

        if (existing == sources.end())
        {
            // Once maxFallbackTypefaces fallbacks are held, a further typeface is refused and its
            // character goes to source 0.
            if (sources.size() > (size_t) maxFallbackTypefaces)
                source = 0;
            else
                sources.push_back (typeface);
        }
    }

    // Clearing everything at the cap bounds the cache; answers are found again later, and cleared
    // indices stay valid because sources never shrinks.
    if (sourceOfCharacter.size() >= maxRememberedCharacters)
        sourceOfCharacter.clear();

    sourceOfCharacter[character] = source;
    return source;
}

std::vector<TypefaceWithFallback::Run> TypefaceWithFallback::splitIntoRuns (const juce::String& text)
{
    std::vector<Run> runs;
    // One lock for the whole text keeps the run's indices and the sources they name consistent.
    const juce::ScopedLock scopedLock (lock);

    auto runStart = text.getCharPointer();
    // -1 means no run yet, so an empty text gives no runs.
    auto runSource = -1;

    for (auto position = text.getCharPointer(); ! position.isEmpty();)
    {
        const auto here = position;
        const auto source = sourceFor (position.getAndAdvance());

        // A run closes where the source changes: a, a character only source 1 has, then c give
        // three runs with sources 0, 1, 0.
        if (source != runSource && runSource >= 0)
        {
            // Each run keeps its typeface as a reference-counted pointer, so it can be used after
            // the lock is released.
            runs.push_back ({ sources[(size_t) runSource], runSource, juce::String (runStart, here) });
            runStart = here;
        }

        runSource = source;
    }

    if (runSource >= 0)
        runs.push_back ({ sources[(size_t) runSource], runSource,
                          juce::String (runStart, text.getCharPointer().findTerminatingNull()) });

    return runs;
}

std::pair<juce::Typeface::Ptr, int> TypefaceWithFallback::typefaceOfGlyph (int glyphNumber)
{
    // A glyph number without the flag belongs to the embedded font as it is.
    if ((glyphNumber & fallbackGlyph) == 0)
        return { embedded, glyphNumber };

    const auto character = (juce::juce_wchar) (glyphNumber & ~fallbackGlyph);
    juce::Typeface::Ptr typeface;

    {
        const juce::ScopedLock scopedLock (lock);
        // The source is found again, so a character whose cache entry was cleared still reaches
        // its typeface; 0 means it cannot be drawn from a fallback.
        const auto source = sourceFor (character);

        if (source == 0)
            return {};

        typeface = sources[(size_t) source];
    }

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // Outside the lock, the fallback lays out the single character and its first glyph is used.
    typeface->getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

    if (glyphs.isEmpty())
        return {};

    return { typeface, glyphs.getFirst() };
}

//==============================================================================
float TypefaceWithFallback::getStringWidth (const juce::String& text)
{
    const auto runs = splitIntoRuns (text);

    // Text drawn from the embedded font alone is measured in one call; an empty text has no runs
    // and measures 0.
    if (runs.size() == 1 && runs.front().source == 0)
        return embedded->getStringWidth (text);

    auto width = 0.0f;

    for (const auto& run : runs)
        width += run.typeface->getStringWidth (run.text);

    return width;
}

void TypefaceWithFallback::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                              juce::Array<float>& xOffsets)
{
    const auto runs = splitIntoRuns (text);

    // Empty or all-embedded text is laid out by the embedded typeface, which fills both arrays
    // itself.
    if (runs.size() <= 1 && (runs.empty() || runs.front().source == 0))
    {
        embedded->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Each run is laid out by its own typeface, then placed after the runs before it.
    xOffsets.add (0.0f);
    auto runStart = 0.0f;

    for (const auto& run : runs)
    {
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        // runOffsets has one entry more than runGlyphs, the end of the last glyph, which the
        // placement below relies on.
        run.typeface->getGlyphPositions (run.text, runGlyphs, runOffsets);

        // A run of another typeface has one glyph for each of its characters.
        auto character = run.text.getCharPointer();

        for (int index = 0; index < runGlyphs.size(); ++index)
        {
            const auto codePoint = (int) character.getAndAdvance();
            // A fallback glyph is stored as the flag with its code point rather than the
            // fallback's own id, which typefaceOfGlyph turns back into the typeface and glyph.
            glyphs.add (run.source == 0 ? runGlyphs[index] : (fallbackGlyph | codePoint));
            // Each glyph adds its own end position, keeping xOffsets one entry longer than glyphs,
            // the shape the run arrays have.
            xOffsets.add (runStart + runOffsets[index + 1]);
        }

        // The next run starts where this one ends.
        runStart += runOffsets[runGlyphs.size()];
    }
}

bool TypefaceWithFallback::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    const auto [typeface, glyph] = typefaceOfGlyph (glyphNumber);
    // A flagged glyph whose typeface cannot be found has no outline.
    return typeface != nullptr && typeface->getOutlineForGlyph (glyph, path);
}

juce::EdgeTable* TypefaceWithFallback::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                             float fontHeight)
{
    const auto [typeface, glyph] = typefaceOfGlyph (glyphNumber);
    // The same lookup gives null there instead of an edge table.
    return typeface != nullptr ? typeface->getEdgeTableForGlyph (glyph, transform, fontHeight) : nullptr;
}
