/*
 * Checks that fonts from fontForStyle draw characters the embedded typeface lacks through a system
 * fallback rather than its missing-glyph boxes. Latin text must render and measure exactly as the
 * embedded typeface alone draws it. Each comparison renders text into a 480x48 transparent ARGB
 * image and compares raw pixel rows. The "boxes" come from private-use characters that no typeface
 * covers. FontCharacterMap tests check that character coverage is read from the embedded font file
 * and that unreadable data yields an empty map.
 */
#include "shared/ui/FontCharacterMap.h"
#include "shared/ui/TextStyle.h"
#include "shared/ui/TypefaceWithFallback.h"
#include "shared/ui/VelmoraLookAndFeel.h"
#include "tests/support/NamedAfterCase.h"

#include <VelmoraAssets.h>

#include <gtest/gtest.h>

// Names come in every script. DM Sans draws Latin only; what it lacks must be drawn by a typeface of the
// system, never as the boxes of the font's missing glyph, while Latin stays exactly as DM Sans draws it.
namespace
{
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    /** As many private-use characters as the text has: no typeface draws them, so DM Sans draws its boxes. */
    juce::String boxesLike (const juce::String& text)
    {
        juce::String boxes;

        // Each position gets its own private-use code point from U+E000 on, so the box count
        // matches the text's length.
        for (int index = 0; index < text.length(); ++index)
            boxes += juce::String::charToString ((juce::juce_wchar) (0xe000 + index));

        return boxes;
    }

    juce::Image draw (const juce::Font& font, const juce::String& text)
    {
        // The image starts fully transparent, so any nonzero alpha afterwards is ink from the
        // text.
        juce::Image image (juce::Image::ARGB, 480, 48, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (font);
        g.drawText (text, image.getBounds().reduced (4, 0), juce::Justification::centredLeft, false);
        return image;
    }

    // Compares width * pixelStride bytes per row, which assumes both images come from draw and
    // share its fixed size.
    bool samePixels (const juce::Image& first, const juce::Image& second)
    {
        const juce::Image::BitmapData a (first, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (second, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.height; ++y)
            if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0)
                return false;

        return true;
    }

    bool hasInk (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;

        return false;
    }

    /** The DM Sans file of a weight, drawn on its own, without any fallback. */
    juce::Font plainDmSans (const juce::Font& styled)
    {
        // Bold and SemiBold pick their weight's file and every other style uses Regular. The
        // typeface is created fresh from the file, so no fallback is attached; the height is
        // copied from the styled font.
        const auto style = styled.getTypefaceStyle();
        const auto typeface =
            style == "Bold" ? juce::Typeface::createSystemTypefaceFor (VelmoraAssets::DMSans_700Bold_ttf,
                                                                       (size_t) VelmoraAssets::DMSans_700Bold_ttfSize)
            : style == "SemiBold"
                ? juce::Typeface::createSystemTypefaceFor (VelmoraAssets::DMSans_600SemiBold_ttf,
                                                           (size_t) VelmoraAssets::DMSans_600SemiBold_ttfSize)
                : juce::Typeface::createSystemTypefaceFor (VelmoraAssets::DMSans_400Regular_ttf,
                                                           (size_t) VelmoraAssets::DMSans_400Regular_ttfSize);
        return juce::Font (typeface).withHeight (styled.getHeight());
    }

    constexpr int allStyles[] = { TextStyle::largeTitle, TextStyle::title,   TextStyle::heading,
                                  TextStyle::emphasis,   TextStyle::body,    TextStyle::bodySecondary,
                                  TextStyle::caption,    TextStyle::footnote };

    struct ScriptCase
    {
        const char* name;
        const char* text; // UTF-8
    };

    class NamesInEveryScript : public testing::TestWithParam<ScriptCase>
    {
    protected:
        // Holds the shared look and feel for as long as each test runs.
        std::shared_ptr<VelmoraLookAndFeel> lookAndFeel = sharedLookAndFeel();
    };
} // namespace

TEST_P (NamesInEveryScript, DrawEachCharacterInsteadOfABox)
{
    const auto text = utf8 (GetParam().text);

    for (const auto style : allStyles)
    {
        const auto font = fontForStyle (style);

        for (const auto character : text)
        {
            // Spaces draw no ink, so they are skipped rather than failing the ink check.
            if (character == ' ')
                continue;

            const auto one = juce::String::charToString (character);
            const auto drawn = draw (font, one);
            // A character passes only if it draws something and what it draws differs from a box
            // of the same length.
            EXPECT_TRUE (hasInk (drawn)) << "style " << style << ", U+" << juce::String::toHexString ((int) character);
            EXPECT_FALSE (samePixels (drawn, draw (font, boxesLike (one))))
                << "style " << style << ", U+" << juce::String::toHexString ((int) character);
        }

        // The whole string must differ from its boxes as well, in every style.
        EXPECT_FALSE (samePixels (draw (font, text), draw (font, boxesLike (text)))) << "style " << style;
    }
}

INSTANTIATE_TEST_SUITE_P (Names, NamesInEveryScript,
                          testing::Values (ScriptCase { "Cyrillic", "Анна Петрова" },
                                           ScriptCase { "Greek", "Ελένη Παππά" }, ScriptCase { "Hebrew", "דוד כהן" },
                                           ScriptCase { "Arabic", "سارة" },
                                           ScriptCase { "Japanese", "山田 さくら カタカナ" },
                                           ScriptCase { "Emoji", "🎸🎧🔥" },
                                           ScriptCase { "LatinBesideOthers", "Zoë Анна 山田" }),
                          NamedAfterCase());

// The control: Latin text is drawn and measured as DM Sans alone draws it, pixel for pixel, in every style.
TEST (NamesInLatin, DrawExactlyAsDmSansAlone)
{
    const auto lookAndFeel = sharedLookAndFeel();
    const juce::String latin (utf8 ("Grace Hopper · Zoë Ångström, Night Drive (v8)"));

    for (const auto style : allStyles)
    {
        const auto font = fontForStyle (style);
        const auto drawn = draw (font, latin);

        // The pixels must match the fallback-free typeface exactly, and the width comparison below
        // is exact too.
        EXPECT_TRUE (samePixels (drawn, draw (plainDmSans (font), latin))) << "style " << style;
        EXPECT_FALSE (samePixels (drawn, draw (font, boxesLike (latin)))) << "style " << style;
        EXPECT_EQ (font.getStringWidthFloat (latin), plainDmSans (font).getStringWidthFloat (latin))
            << "style " << style;
    }
}

// Characters that no typeface has stay DM Sans's boxes, and the text around them keeps its place.
TEST (NamesInLatin, RunsOfOtherScriptsKeepTheLatinBesideThemInDmSans)
{
    const auto lookAndFeel = sharedLookAndFeel();
    const auto font = fontForStyle (TextStyle::body);
    const auto cyrillic = utf8 ("Анна"), latin = juce::String (" Smith");

    // Mixed text is as wide as its Cyrillic part plus the Latin drawn by the embedded typeface
    // alone, within 0.01.
    EXPECT_NEAR (font.getStringWidthFloat (cyrillic + latin),
                 font.getStringWidthFloat (cyrillic) + plainDmSans (font).getStringWidthFloat (latin), 0.01f);
    // Boxes of characters no typeface covers must match the embedded typeface's own boxes pixel
    // for pixel.
    EXPECT_TRUE (samePixels (draw (font, boxesLike (cyrillic)), draw (plainDmSans (font), boxesLike (cyrillic))));
}

TEST (FontCharacterMap, ReadsTheCharactersOfTheEmbeddedFont)
{
    const FontCharacterMap map (VelmoraAssets::DMSans_400Regular_ttf,
                                (size_t) VelmoraAssets::DMSans_400Regular_ttfSize);

    // The regular weight must cover more than 200 characters, including the accented Latin letters
    // checked below.
    EXPECT_GT (map.size(), 200u);

    for (const auto character : utf8 ("Aaz09 é Ł"))
        EXPECT_TRUE (map.contains (character)) << juce::String::toHexString ((int) character);

    for (const auto character : utf8 ("Ж山α"))
        EXPECT_FALSE (map.contains (character)) << juce::String::toHexString ((int) character);

    // Neither a private-use code point nor U+FFFF is in the map.
    EXPECT_FALSE (map.contains (0xe000));
    EXPECT_FALSE (map.contains (0xffff));
}

TEST (FontCharacterMap, AFileItCannotReadHasNoCharacters)
{
    // Bytes too short to hold a readable table, and a null pointer with size zero, both leave the
    // map empty instead of failing.
    const char truncated[] = "\0\1\0\0\0\7";
    EXPECT_EQ (FontCharacterMap (truncated, sizeof (truncated)).size(), 0u);
    EXPECT_EQ (FontCharacterMap (nullptr, 0).size(), 0u);
}
