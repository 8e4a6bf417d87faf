/*
 * Wraps a DirectWrite font face as a JUCE Typeface. It measures text from design glyph advances
 * and converts glyph outlines into JUCE paths through a stack-held geometry sink. Every length is
 * divided by designUnitsPerHeight, so ascent plus descent equals 1, JUCE's height unit. The
 * constructor derives the scaling values from the face's metrics before layOut or
 * getOutlineForGlyph use them. The face gets an extra reference for the typeface's lifetime, and
 * the destructor releases it.
 */
#include "platform/DirectWriteTypeface_windows.h"

#include <d2d1.h>

#include <vector>

namespace
{
    /** Receives a glyph's outline from DirectWrite as a JUCE path. Lives for one call, on the stack. */
    class OutlineToPath final : public IDWriteGeometrySink
    {
    public:
        // The sink writes straight into the caller's path, which must outlive the call that fills
        // it.
        explicit OutlineToPath (juce::Path& pathToFill)
            : path (pathToFill)
        {
        }

        HRESULT STDMETHODCALLTYPE QueryInterface (REFIID id, void** object) override
        {
            if (object == nullptr)
                return E_POINTER;

            // Only these two interface ids are answered with this object; any other id clears the
            // out pointer and is refused.
            if (id == __uuidof(IUnknown) || id == __uuidof(ID2D1SimplifiedGeometrySink))
            {
                *object = static_cast<IDWriteGeometrySink*> (this);
                return S_OK;
            }

            *object = nullptr;
            return E_NOINTERFACE;
        }

        // DirectWrite holds the sink only during the call that fills it.
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        // Release never deletes: the object lives on getOutlineForGlyph's stack.
        ULONG STDMETHODCALLTYPE Release() override { return 1; }

        void STDMETHODCALLTYPE SetFillMode (D2D1_FILL_MODE mode) override
        {
            // Winding mode maps to JUCE's non-zero rule; alternate mode maps to even-odd.
            path.setUsingNonZeroWinding (mode == D2D1_FILL_MODE_WINDING);
        }

        // Segment flags do not change the outline's shape, so they are ignored.
        void STDMETHODCALLTYPE SetSegmentFlags (D2D1_PATH_SEGMENT) override {}

        void STDMETHODCALLTYPE BeginFigure (D2D1_POINT_2F start, D2D1_FIGURE_BEGIN) override
        {
            path.startNewSubPath (start.x, start.y);
        }

        void STDMETHODCALLTYPE AddLines (const D2D1_POINT_2F* points, UINT count) override
        {
            for (UINT index = 0; index < count; ++index)
                path.lineTo (points[index].x, points[index].y);
        }

        void STDMETHODCALLTYPE AddBeziers (const D2D1_BEZIER_SEGMENT* curves, UINT count) override
        {
            for (UINT index = 0; index < count; ++index)
                path.cubicTo (curves[index].point1.x, curves[index].point1.y, curves[index].point2.x,
                              curves[index].point2.y, curves[index].point3.x, curves[index].point3.y);
        }

        void STDMETHODCALLTYPE EndFigure (D2D1_FIGURE_END end) override
        {
            // Figures ending open stay as open subpaths.
            if (end == D2D1_FIGURE_END_CLOSED)
                path.closeSubPath();
        }

        // Nothing is buffered; the path is complete when the outline call returns.
        HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

    private:
        juce::Path& path;
    };
} // namespace

DirectWriteTypeface::DirectWriteTypeface (IDWriteFontFace& faceToUse, const juce::String& familyName,
                                          const juce::String& faceName)
    : Typeface (familyName, faceName)
    , face (faceToUse)
{
    // Balanced by the Release in the destructor; the caller keeps its own reference.
    face.AddRef();

    DWRITE_FONT_METRICS metrics {};
    face.GetMetrics (&metrics);

    // The same ascent and descent GDI gives a face, so a fallback glyph sits where JUCE would put it.
    if (metrics.designUnitsPerEm > 0 && metrics.ascent + metrics.descent > 0)
    {
        // Example: ascent 1800, descent 200 and 2048 units per em give a height of 2000 units,
        // ascent 0.9, descent 0.1 and a height-to-points factor of 1.024.
        designUnitsPerHeight = (float) (metrics.ascent + metrics.descent);
        ascent = (float) metrics.ascent / designUnitsPerHeight;
        unitsPerEm = (float) metrics.designUnitsPerEm;
    }
}

DirectWriteTypeface::~DirectWriteTypeface()
{
    face.Release();
}

float DirectWriteTypeface::getAscent() const
{
    return ascent;
}

float DirectWriteTypeface::getDescent() const
{
    // Ascent and descent are normalised to sum to 1, so descent is the remainder.
    return 1.0f - ascent;
}

float DirectWriteTypeface::getHeightToPointsFactor() const
{
    return unitsPerEm / designUnitsPerHeight;
}

void DirectWriteTypeface::layOut (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    std::vector<UINT32> codePoints;

    // Each step decodes one whole code point, so characters outside the basic plane are not split
    // into halves.
    for (auto character = text.getCharPointer(); ! character.isEmpty();)
        codePoints.push_back ((UINT32) character.getAndAdvance());

    std::vector<UINT16> indices (codePoints.size());
    std::vector<DWRITE_GLYPH_METRICS> metrics (codePoints.size());

    // Empty text, or a failed lookup, yields no glyphs and only the starting offset 0, so the
    // width is 0.
    if (codePoints.empty() ||
        FAILED (face.GetGlyphIndices (codePoints.data(), (UINT32) codePoints.size(), indices.data())) ||
        FAILED (face.GetDesignGlyphMetrics (indices.data(), (UINT32) indices.size(), metrics.data(), FALSE)))
    {
        xOffsets.add (0.0f);
        return;
    }

    auto x = 0.0f;
    // xOffsets ends with one more entry than glyphs; the last entry is the total advance. Example:
    // advances 1000 and 500 over 2000 give 0, 0.5 and 0.75.
    xOffsets.add (x);

    for (size_t index = 0; index < indices.size(); ++index)
    {
        glyphs.add (indices[index]);
        x += (float) metrics[index].advanceWidth / designUnitsPerHeight;
        xOffsets.add (x);
    }
}

float DirectWriteTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> xOffsets;
    layOut (text, glyphs, xOffsets);
    // layOut always adds at least one offset, so getLast is the run's width.
    return xOffsets.getLast();
}

void DirectWriteTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                             juce::Array<float>& xOffsets)
{
    layOut (text, glyphs, xOffsets);
}

bool DirectWriteTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // DirectWrite glyph indices are 16-bit, so numbers outside that range have no outline.
    if (glyphNumber < 0 || glyphNumber > 0xffff)
        return false;

    // The outline in design units, with y growing downwards as in JUCE, then scaled to one height.
    const auto glyph = (UINT16) glyphNumber;
    OutlineToPath sink (path);

    // An em size of unitsPerEm produces coordinates in design units, for one glyph with no
    // advances or offsets, upright and left to right.
    if (FAILED (face.GetGlyphRunOutline (unitsPerEm, &glyph, nullptr, nullptr, 1, FALSE, FALSE, &sink)))
        return false;

    // Scales to the height unit: with a height of 2000 units, a point at y -1800 becomes -0.9.
    path.applyTransform (juce::AffineTransform::scale (1.0f / designUnitsPerHeight));
    return true;
}
