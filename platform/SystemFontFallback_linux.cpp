#include "platform/SystemFontFallback.h"

#include <fontconfig/fontconfig.h>

#include <map>

namespace
{
    int fontconfigWeight (const juce::String& style)
    {
        switch (FontFallback::weightOf (style))
        {
            case FontFallback::Weight::semiBold:
                return FC_WEIGHT_DEMIBOLD;
            case FontFallback::Weight::bold:
                return FC_WEIGHT_BOLD;
            case FontFallback::Weight::medium:
                return FC_WEIGHT_MEDIUM;
            case FontFallback::Weight::regular:
                break;
        }

        return FC_WEIGHT_REGULAR;
    }

    juce::String textOf (FcPattern* font, const char* object)
    {
        FcChar8* value = nullptr;

        if (FcPatternGetString (font, object, 0, &value) != FcResultMatch || value == nullptr)
            return {};

        return juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (value)));
    }

    /** JUCE draws glyphs from their outlines: a font of colour bitmaps would draw nothing. */
    bool hasOutlines (FcPattern* font)
    {
        FcBool outline = FcFalse, colour = FcFalse;
        FcPatternGetBool (font, FC_OUTLINE, 0, &outline);
        FcPatternGetBool (font, FC_COLOR, 0, &colour);
        return outline == FcTrue && colour != FcTrue;
    }

    /** The sans-serif fonts of one weight in fontconfig's order of preference, with what all of them cover. */
    struct SortedFonts
    {
        explicit SortedFonts (int weight)
        {
            auto* pattern = FcPatternCreate();
            FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
            FcPatternAddInteger (pattern, FC_WEIGHT, weight);
            FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);

            FcResult result = FcResultNoMatch;
            fonts = FcFontSort (nullptr, pattern, FcFalse, &covered, &result);
            FcPatternDestroy (pattern);
        }

        ~SortedFonts()
        {
            if (fonts != nullptr)
                FcFontSetDestroy (fonts);

            if (covered != nullptr)
                FcCharSetDestroy (covered);
        }

        /** The first font of the order that has the character and outlines; nullptr when none. */
        FcPattern* find (juce::juce_wchar character) const
        {
            if (fonts == nullptr || covered == nullptr || ! FcCharSetHasChar (covered, (FcChar32) character))
                return nullptr;

            for (int index = 0; index < fonts->nfont; ++index)
            {
                auto* font = fonts->fonts[index];
                FcCharSet* charset = nullptr;

                if (FcPatternGetCharSet (font, FC_CHARSET, 0, &charset) == FcResultMatch &&
                    FcCharSetHasChar (charset, (FcChar32) character) && hasOutlines (font))
                    return font;
            }

            return nullptr;
        }

        FcFontSet* fonts = nullptr;
        FcCharSet* covered = nullptr;

        JUCE_DECLARE_NON_COPYABLE (SortedFonts)
    };
} // namespace

struct SystemFontFallback::Fonts
{
    std::map<int, std::unique_ptr<SortedFonts>> byWeight;
    std::map<juce::String, juce::Typeface::Ptr> typefaces; // by file and face index
};

SystemFontFallback::SystemFontFallback() = default;

SystemFontFallback::~SystemFontFallback() = default;

juce::Typeface::Ptr SystemFontFallback::findTypefaceFor (juce::juce_wchar character, const juce::String& style)
{
    const juce::ScopedLock scopedLock (lock);

    if (fonts == nullptr)
        fonts = std::make_unique<Fonts>();

    // Initialising twice is harmless; the host may have done it already. It is never undone: the host's
    // own use of fontconfig may outlive this module.
    if (fonts->byWeight.empty() && FcInit() != FcTrue)
        return nullptr;

    const auto weight = fontconfigWeight (style);
    auto& sorted = fonts->byWeight[weight];

    if (sorted == nullptr)
        sorted = std::make_unique<SortedFonts> (weight);

    auto* font = sorted->find (character);

    if (font == nullptr)
        return nullptr;

    int faceIndex = 0;
    FcPatternGetInteger (font, FC_INDEX, 0, &faceIndex);
    const auto key = textOf (font, FC_FILE) + ":" + juce::String (faceIndex);
    auto& typeface = fonts->typefaces[key];

    // JUCE finds the face by its family and style among the files it scanned itself.
    if (typeface == nullptr)
        typeface = juce::Typeface::createSystemTypefaceFor (
            juce::Font (textOf (font, FC_FAMILY), textOf (font, FC_STYLE), 10.0f));

    // A face JUCE does not know has no name and draws nothing.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;

    return typeface;
}
