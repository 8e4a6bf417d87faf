/*
 * Checks the shared look and feel through its public surface and through pixels it draws. The
 * areas covered are how a style name picks one of the embedded DM Sans weights, the fonts of text
 * styles and styled labels, button fills and corners, and the text-field outline. It also checks
 * the colours and fonts given to stock widgets and the lifetime of the single shared instance.
 * Each test takes its own handle from `sharedLookAndFeel()`, and that instance is JUCE's default
 * only while some handle is alive. The last two tests depend on no handle surviving from earlier
 * tests.
 */
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"
#include "shared/ui/VelmoraLookAndFeel.h"

#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    // One parameter of the style-lookup test: the style asked for, and the embedded weight whose
    // typeface must come back.
    struct StyleCase
    {
        const char* styleName;
        const char* expectedWeight;
    };

    // Names a parameterised case after its requested style in gtest output, so a failure reads
    // "SemiBold" rather than a byte dump.
    void PrintTo (const StyleCase& styleCase, std::ostream* os)
    {
        *os << '"' << styleCase.styleName << '"';
    }

    // Holding the handle as a member keeps one shared instance alive for the whole test body.
    class StyleLookup : public testing::TestWithParam<StyleCase>
    {
    protected:
        // Taken per test; the same instance is reused if another holder is still alive.
        std::shared_ptr<VelmoraLookAndFeel> lookAndFeel = sharedLookAndFeel();
    };

    // Resolves the typeface for a 13 px font of the given style through the look and feel's own
    // lookup, not JUCE's typeface cache.
    juce::Typeface::Ptr typefaceFor (VelmoraLookAndFeel& lookAndFeel, const char* style)
    {
        return lookAndFeel.getTypefaceForFont (makeFont (13.0f, style));
    }

    // FreeType names a file by its typographic family and style ("DM Sans", "SemiBold"); Windows names
    // a font loaded from memory by its full name ("DM Sans SemiBold") without a style.
    juce::String describe (const juce::Typeface& typeface)
    {
        // Joining name and style then trimming gives "DM Sans SemiBold" on both systems described
        // above, because the empty Windows style leaves only a trailing space to trim.
        return (typeface.getName() + " " + typeface.getStyle()).trim();
    }
} // namespace

// "SemiBold" also contains "bold": the order of the tests decides, in any letter case.
TEST_P (StyleLookup, PicksTheEmbeddedWeightByItsStyleName)
{
    // The expected typeface is looked up the same way, so pointer equality proves both names
    // resolved to the same loaded file.
    const auto found = typefaceFor (*lookAndFeel, GetParam().styleName);
    const auto expected = typefaceFor (*lookAndFeel, GetParam().expectedWeight);

    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found.get(), expected.get());
    EXPECT_EQ (describe (*found), juce::String ("DM Sans ") + GetParam().expectedWeight);
}

// "Semi Bold" maps to Bold because the space stops it matching "semibold", leaving "bold". "Light"
// and the empty style fall back to Regular, and trailing words such as "Italic" are ignored.
INSTANTIATE_TEST_SUITE_P (StyleNames, StyleLookup,
                          testing::Values (StyleCase { "Regular", "Regular" }, StyleCase { "SemiBold", "SemiBold" },
                                           StyleCase { "SEMIBOLD", "SemiBold" }, StyleCase { "Semi Bold", "Bold" },
                                           StyleCase { "Bold", "Bold" }, StyleCase { "bold italic", "Bold" },
                                           StyleCase { "Medium", "Medium" }, StyleCase { "Medium Italic", "Medium" },
                                           StyleCase { "Light", "Regular" }, StyleCase { "", "Regular" }));

// Distinct names alone could come from one file relabelled, so the widths below confirm that the
// four weights really differ.
TEST (StyleLookupWeights, TheFourWeightsAreFourDifferentFiles)
{
    const auto lookAndFeel = sharedLookAndFeel();
    const auto regular = typefaceFor (*lookAndFeel, "Regular");
    const auto medium = typefaceFor (*lookAndFeel, "Medium");
    const auto semiBold = typefaceFor (*lookAndFeel, "SemiBold");
    const auto bold = typefaceFor (*lookAndFeel, "Bold");

    EXPECT_EQ (describe (*regular), "DM Sans Regular");
    EXPECT_EQ (describe (*medium), "DM Sans Medium");
    EXPECT_EQ (describe (*semiBold), "DM Sans SemiBold");
    EXPECT_EQ (describe (*bold), "DM Sans Bold");

    // Heavier weights draw the same text wider.
    const auto widthIn = [] (const char* style)
    { return makeFont (14.0f, style).getStringWidthFloat ("Include in bounces"); };
    EXPECT_LT (widthIn ("Regular"), widthIn ("Medium"));
    EXPECT_LT (widthIn ("Medium"), widthIn ("SemiBold"));
    EXPECT_LT (widthIn ("SemiBold"), widthIn ("Bold"));
}

// A font that names its own family is not swapped for DM Sans, even with a style the embedded
// weights would match.
TEST (StyleLookupWeights, AFontWithItsOwnTypefaceNameIsLeftToJuce)
{
    const auto lookAndFeel = sharedLookAndFeel();
    const auto dejaVu = lookAndFeel->getTypefaceForFont (juce::Font ("DejaVu Sans", "Bold", 13.0f));

    ASSERT_NE (dejaVu, nullptr);
    EXPECT_FALSE (describe (*dejaVu).startsWith ("DM Sans"));
}

// Rows 8 and -1 lie outside the named styles and must fall back to the body font, Regular at 13
// px.
TEST (TextStyles, EachStyleGivesItsWeightAndHeight)
{
    struct Expected
    {
        int style;
        const char* weight;
        float height;
    };

    const Expected table[] = {
        { TextStyle::largeTitle, "Bold", 24.0f },
        { TextStyle::title, "Bold", 18.0f },
        { TextStyle::heading, "Bold", 15.0f },
        { TextStyle::emphasis, "SemiBold", 14.0f },
        { TextStyle::body, "Regular", 13.0f },
        { TextStyle::bodySecondary, "Regular", 13.0f },
        { TextStyle::caption, "Regular", 12.0f },
        { TextStyle::footnote, "Regular", 11.0f },
        { 8, "Regular", 13.0f },
        { -1, "Regular", 13.0f },
    };

    for (const auto& expected : table)
    {
        const auto font = fontForStyle (expected.style);
        // Each font keeps JUCE's default sans-serif placeholder as its family, which is what lets
        // the look and feel substitute an embedded weight, as the previous test shows a named
        // family is left alone.
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName()) << expected.style;
        EXPECT_EQ (font.getTypefaceStyle(), expected.weight) << expected.style;
        EXPECT_FLOAT_EQ (font.getHeight(), expected.height) << expected.style;
    }
}

// The border of 3 is set first, so the zero border afterwards proves `styleLabel` clears it.
TEST (TextStyles, StyledLabelsLetClicksThroughWithoutBorder)
{
    juce::Label label;
    label.setBorderSize (juce::BorderSize<int> (3));
    styleLabel (label, TextStyle::heading, Palette::orange, juce::Justification::centredRight);

    EXPECT_EQ (label.getFont().getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 15.0f);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), Palette::orange);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (0));

    // Both start true so the test can only pass if the getter overwrites them with false.
    bool clicksSelf = true, clicksChildren = true;
    label.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_FALSE (clicksChildren);
}

//==============================================================================
TEST (ButtonColours, PressedWinsOverHoveredAndDisabledFades)
{
    const juce::Colour base (0xff27aae1);

    // Each of red, green and blue times 1 / 1.15 or 1 / 1.06, truncated.
    EXPECT_EQ (VelmoraLookAndFeel::getButtonFill (base, false, false, true).getARGB(), 0xff27aae1u);
    // Traced for the hovered flag: red 0x27 = 39, 39 / 1.06 = 36.8, truncated to 36 = 0x24. Green
    // 170 / 1.06 = 160.4 gives 0xa0.
    EXPECT_EQ (VelmoraLookAndFeel::getButtonFill (base, true, false, true).getARGB(), 0xff24a0d4u);
    // The pressed flag divides by 1.15: 39 / 1.15 = 33.9 gives 0x21, and 225 / 1.15 = 195.7 gives
    // 0xc3. The next line shows pressed alone decides when both flags are set.
    EXPECT_EQ (VelmoraLookAndFeel::getButtonFill (base, false, true, true).getARGB(), 0xff2193c3u);
    EXPECT_EQ (VelmoraLookAndFeel::getButtonFill (base, true, true, true).getARGB(), 0xff2193c3u);

    // 40 % of the alpha, rounded: 255 -> 102, 0x80 -> 51.
    EXPECT_EQ (VelmoraLookAndFeel::getButtonFill (base, false, false, false).getARGB(), 0x6627aae1u);
    // Disabled and pressed combine: the pressed colour with the faded alpha.
    EXPECT_EQ (VelmoraLookAndFeel::getButtonFill (base, false, true, false).getARGB(), 0x662193c3u);
    EXPECT_EQ (VelmoraLookAndFeel::getButtonFill (base.withAlpha ((juce::uint8) 0x80), false, false, false).getAlpha(),
               51);

    // 115 x 0.8695652 is just under 100: truncation gives 99 on every platform.
    EXPECT_EQ (VelmoraLookAndFeel::getButtonFill (juce::Colour (0xff737373), false, true, true).getARGB(), 0xff636363u);
}

// The expected values fit half the height capped at 8: a 12 px button gets a full pill of 6, and
// from 16 px upward the radius stays 8.
TEST (ButtonColours, CornersArePillsForShortButtonsAndEightPixelsOtherwise)
{
    EXPECT_FLOAT_EQ (VelmoraLookAndFeel::getButtonCornerRadius (12.0f), 6.0f);
    EXPECT_FLOAT_EQ (VelmoraLookAndFeel::getButtonCornerRadius (16.0f), 8.0f);
    EXPECT_FLOAT_EQ (VelmoraLookAndFeel::getButtonCornerRadius (20.0f), 8.0f);
    EXPECT_FLOAT_EQ (VelmoraLookAndFeel::getButtonCornerRadius (40.0f), 8.0f);
}

// Only the parent is disabled, so the fill has to follow the component's effective enabled state
// rather than a flag of the button itself.
TEST (ButtonColours, ADisabledParentDisablesTheDrawnFill)
{
    const auto lookAndFeel = sharedLookAndFeel();
    juce::Component parent;
    juce::TextButton button;
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 60, 40);
    parent.setEnabled (false);

    juce::Image image (juce::Image::ARGB, 60, 40, true);
    juce::Graphics g (image);
    lookAndFeel->drawButtonBackground (g, button, juce::Colour (0xff000000), false, false);

    // The middle is filled at 40 % alpha; the corner stays clear (radius 8).
    EXPECT_EQ (image.getPixelAt (30, 20).getAlpha(), 102);
    // With a 40 px tall button the radius is 8, so the rounded corner leaves pixel (0, 0) outside
    // the fill.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

//==============================================================================
TEST (TextFieldOutline, OnlyAFocusedEditableFieldIsRinged)
{
    const auto lookAndFeel = sharedLookAndFeel();
    juce::TextEditor field;
    field.setLookAndFeel (lookAndFeel.get());
    field.setBounds (0, 0, 100, 30);

    const auto outlinePixels = [&]
    {
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        lookAndFeel->drawTextEditorOutline (g, 100, 30, field);
        return image.getPixelAt (50, 0).getAlpha();
    };

    EXPECT_EQ (outlinePixels(), 0) << "no focus";

    // Focus needs a window on the desktop.
    field.addToDesktop (0);
    field.setVisible (true);
    field.toFront (true);
    field.grabKeyboardFocus();

    // Focus can arrive asynchronously, so the grab is retried on each pump until the field reports
    // focus or the pump gives up.
    if (! MessagePump::runUntil (
            [&]
            {
                field.grabKeyboardFocus();
                return field.hasKeyboardFocus (true);
            }))
        GTEST_SKIP() << "no keyboard focus without a display";

    EXPECT_GT (outlinePixels(), 0) << "focused";

    field.setReadOnly (true);
    // Still focused, but read-only: the ring must disappear on that condition alone.
    EXPECT_EQ (outlinePixels(), 0) << "read-only";

    field.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (LookAndFeelSettings, StockWidgetsTakeThePalette)
{
    // Checks the colour ids the look and feel sets, so stock JUCE widgets pick up the palette
    // without per-widget overrides.
    const auto lookAndFeel = sharedLookAndFeel();

    EXPECT_EQ (lookAndFeel->findColour (juce::ResizableWindow::backgroundColourId), Palette::background);
    EXPECT_EQ (lookAndFeel->findColour (juce::TextButton::buttonColourId), Palette::surface);
    EXPECT_EQ (lookAndFeel->findColour (juce::TextEditor::outlineColourId).getARGB(), 0u);
    EXPECT_EQ (lookAndFeel->findColour (juce::TextEditor::highlightColourId).getARGB(), 0x4027aae1u);
    EXPECT_EQ (lookAndFeel->findColour (juce::PopupMenu::highlightedTextColourId), Palette::white);
    EXPECT_EQ (lookAndFeel->findColour (juce::ComboBox::arrowColourId), Palette::secondaryText);

    juce::TextButton button;
    // The width argument of 80 is arbitrary here; the font comes back SemiBold at 14 px.
    EXPECT_EQ (lookAndFeel->getTextButtonFont (button, 80).getTypefaceStyle(), "SemiBold");
    EXPECT_FLOAT_EQ (lookAndFeel->getTextButtonFont (button, 80).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (lookAndFeel->getPopupMenuFont().getHeight(), 13.0f);
}

// Each editor holds the look and feel; it lives exactly as long as the last of them and is JUCE's default
// meanwhile, so that the next editor after the last one starts afresh and nothing points at a dead one.
TEST (SharedLookAndFeel, LivesExactlyAsLongAsItsLastHolder)
{
    // A weak reference watches the instance without keeping it alive, so it turns null exactly
    // when the last shared handle goes.
    juce::WeakReference<juce::LookAndFeel> firstInstance;

    {
        auto first = sharedLookAndFeel();
        auto second = sharedLookAndFeel();
        EXPECT_EQ (first.get(), second.get());
        // While held, the shared instance is installed as JUCE's default look and feel.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first.get());
        firstInstance = first.get();

        first.reset();
        EXPECT_NE (firstInstance.get(), nullptr) << "still held by the second";
        // A request made while any holder remains returns that same instance rather than building
        // a new one.
        EXPECT_EQ (sharedLookAndFeel().get(), second.get());
    }

    EXPECT_EQ (firstInstance.get(), nullptr);
    // After the last holder, JUCE's default is no longer a `VelmoraLookAndFeel`, so nothing refers
    // to the destroyed instance.
    EXPECT_EQ (dynamic_cast<VelmoraLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    const auto next = sharedLookAndFeel();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), next.get());
    // The fresh instance must still resolve the embedded fonts, proving that construction after a
    // teardown starts afresh.
    EXPECT_EQ (describe (*typefaceFor (*next, "Bold")), "DM Sans Bold");
}

// JUCE keeps the typefaces it found in a cache keyed by name and style: one looked up before the first
// editor (through JUCE's own look and feel) must not stand in for DM Sans once an editor is open.
TEST (SharedLookAndFeel, FontsLookedUpBeforeItOpensStillGetDmSans)
{
    // Needs no live handle from earlier tests; otherwise the "before" lookup would already go
    // through DM Sans.
    ASSERT_EQ (dynamic_cast<VelmoraLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    // This lookup goes through JUCE's own look and feel and leaves a non-DM Sans Bold typeface in
    // the cache under the same font key.
    const auto before = makeFont (13.0f, "Bold").getTypefacePtr();
    ASSERT_NE (before, nullptr);
    EXPECT_FALSE (describe (*before).startsWith ("DM Sans"));

    const auto lookAndFeel = sharedLookAndFeel();
    // The same font description asked again must now come back as DM Sans Bold despite the cached
    // entry.
    EXPECT_EQ (describe (*makeFont (13.0f, "Bold").getTypefacePtr()), "DM Sans Bold");
}
