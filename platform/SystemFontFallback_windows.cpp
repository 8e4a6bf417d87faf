#include "platform/SystemFontFallback.h"

#include "platform/DirectWriteTypeface_windows.h"

#include <windows.h>

#include <dwrite.h>

#include <map>
#include <vector>

namespace
{
    DWRITE_FONT_WEIGHT directWriteWeight (const juce::String& style)
    {
        switch (FontFallback::weightOf (style))
        {
            case FontFallback::Weight::semiBold:
                return DWRITE_FONT_WEIGHT_SEMI_BOLD;
            case FontFallback::Weight::bold:
                return DWRITE_FONT_WEIGHT_BOLD;
            case FontFallback::Weight::medium:
                return DWRITE_FONT_WEIGHT_MEDIUM;
            case FontFallback::Weight::regular:
                break;
        }

        return DWRITE_FONT_WEIGHT_NORMAL;
    }

    /** The English name when there is one, as JUCE names DirectWrite's families and faces, else the first. */
    juce::String nameOf (IDWriteLocalizedStrings* names)
    {
        if (names == nullptr || names->GetCount() == 0)
            return {};

        UINT32 index = 0;
        BOOL exists = FALSE;

        if (FAILED (names->FindLocaleName (L"en-us", &index, &exists)) || ! exists)
            index = 0;

        UINT32 length = 0;

        if (FAILED (names->GetStringLength (index, &length)))
            return {};

        std::vector<WCHAR> text (length + 1);

        if (FAILED (names->GetString (index, text.data(), length + 1)))
            return {};

        return juce::String (text.data());
    }

    /** The families Windows links to its user interface font for the characters that font lacks. */
    juce::StringArray linkedFamilies (const wchar_t* family)
    {
        constexpr auto key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink";
        DWORD bytes = 0;

        if (RegGetValueW (HKEY_LOCAL_MACHINE, key, family, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &bytes) !=
                ERROR_SUCCESS ||
            bytes == 0 || bytes > 65536)
            return {};

        std::vector<WCHAR> text (bytes / sizeof (WCHAR) + 2, 0);

        if (RegGetValueW (HKEY_LOCAL_MACHINE, key, family, RRF_RT_REG_MULTI_SZ, nullptr, text.data(), &bytes) !=
            ERROR_SUCCESS)
            return {};

        // Each entry is "FILE.TTF,Family Name" with optional scaling figures after it.
        juce::StringArray families;

        for (const auto* entry = text.data(); *entry != 0; entry += wcslen (entry) + 1)
        {
            const auto fields = juce::StringArray::fromTokens (juce::String (entry), ",", {});

            if (fields.size() >= 2 && fields[1].trim().isNotEmpty())
                families.addIfNotAlreadyThere (fields[1].trim());
        }

        return families;
    }

    template <typename Object>
    struct Released
    {
        ~Released()
        {
            if (object != nullptr)
                object->Release();
        }

        Object* object = nullptr;
    };
} // namespace

struct SystemFontFallback::Fonts
{
    Fonts()
    {
        if (FAILED (DWriteCreateFactory (DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                         reinterpret_cast<IUnknown**> (&factory.object))) ||
            factory.object == nullptr || FAILED (factory.object->GetSystemFontCollection (&collection.object, FALSE)) ||
            collection.object == nullptr)
            return;

        // The user interface font first, then what Windows links to it, its symbol and emoji fonts, and
        // every other family in the order of their names.
        juce::StringArray preferred { "Segoe UI" };
        preferred.addArray (linkedFamilies (L"Segoe UI"));
        preferred.addArray (juce::StringArray { "Segoe UI Symbol", "Segoe UI Emoji", "Segoe UI Historic" });
        preferred.removeDuplicates (true);

        juce::StringArray others;

        for (UINT32 index = 0; index < collection.object->GetFontFamilyCount(); ++index)
        {
            Released<IDWriteFontFamily> family;
            Released<IDWriteLocalizedStrings> names;

            if (SUCCEEDED (collection.object->GetFontFamily (index, &family.object)) &&
                SUCCEEDED (family.object->GetFamilyNames (&names.object)))
            {
                const auto name = nameOf (names.object);

                // Names starting with "@" are the same fonts turned for vertical text.
                if (name.isNotEmpty() && ! name.startsWith ("@") && ! preferred.contains (name, true))
                    others.addIfNotAlreadyThere (name, true);
            }
        }

        others.sort (true);
        order = preferred;
        order.addArray (others);
    }

    ~Fonts()
    {
        for (auto& [key, font] : fonts)
            if (font != nullptr)
                font->Release();
    }

    /** The family's font nearest the weight; nullptr when the system has no such family. */
    IDWriteFont* fontOf (const juce::String& familyName, DWRITE_FONT_WEIGHT weight)
    {
        const auto key = familyName + ":" + juce::String ((int) weight);
        const auto known = fonts.find (key);

        if (known != fonts.end())
            return known->second;

        IDWriteFont* font = nullptr;
        UINT32 index = 0;
        BOOL exists = FALSE;
        Released<IDWriteFontFamily> family;

        if (collection.object != nullptr &&
            SUCCEEDED (collection.object->FindFamilyName (familyName.toWideCharPointer(), &index, &exists)) && exists &&
            SUCCEEDED (collection.object->GetFontFamily (index, &family.object)))
            family.object->GetFirstMatchingFont (weight, DWRITE_FONT_STRETCH_NORMAL, DWRITE_FONT_STYLE_NORMAL, &font);

        fonts[key] = font;
        return font;
    }

    Released<IDWriteFactory> factory;
    Released<IDWriteFontCollection> collection;
    juce::StringArray order;
    std::map<juce::String, IDWriteFont*> fonts;
    std::map<juce::String, juce::Typeface::Ptr> typefaces; // by family and face
};

SystemFontFallback::SystemFontFallback() = default;

SystemFontFallback::~SystemFontFallback() = default;

juce::Typeface::Ptr SystemFontFallback::findTypefaceFor (juce::juce_wchar character, const juce::String& style)
{
    const juce::ScopedLock scopedLock (lock);

    if (fonts == nullptr)
        fonts = std::make_unique<Fonts>();

    const auto weight = directWriteWeight (style);

    for (const auto& familyName : fonts->order)
    {
        auto* font = fonts->fontOf (familyName, weight);
        BOOL has = FALSE;

        if (font == nullptr || FAILED (font->HasCharacter ((UINT32) character, &has)) || ! has)
            continue;

        Released<IDWriteLocalizedStrings> faceNames;
        font->GetFaceNames (&faceNames.object);
        const auto faceName = nameOf (faceNames.object);
        auto& typeface = fonts->typefaces[familyName + ":" + faceName];

        // The very face that has the character draws it, by code point: JUCE's own Windows typeface goes
        // through GDI, which finds no glyph for a character beyond the Basic Multilingual Plane.
        if (typeface == nullptr)
        {
            Released<IDWriteFontFace> face;

            if (FAILED (font->CreateFontFace (&face.object)) || face.object == nullptr)
                continue;

            typeface = new DirectWriteTypeface (*face.object, familyName, faceName);
        }

        return typeface;
    }

    return nullptr;
}
