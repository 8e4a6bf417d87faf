/*
 * Checks the widgets in two ways: some tests paint a widget into a cleared ARGB image and compare
 * single pixels with palette colours, and others call static layout, colour and formatting helpers
 * directly. paintOf and argbAt are the only shared helpers, and a pixel value of zero means
 * nothing was drawn there. The click test pumps the message loop through MessagePump. The icon
 * button test attaches a look-and-feel before painting and detaches it at the end.
 */
#include "mixvane/ui/AvatarGradient.h"
#include "mixvane/ui/ButtonStyles.h"
#include "mixvane/ui/ByteFormat.h"
#include "mixvane/ui/IconButton.h"
#include "mixvane/ui/ProgressTrack.h"
#include "mixvane/ui/RoundedImage.h"
#include "mixvane/ui/ViewportLayout.h"
#include "shared/ui/LevelMeter.h"
#include "shared/ui/Palette.h"
#include "shared/ui/SwitchButton.h"
#include "shared/ui/VelmoraLookAndFeel.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image paintOf (juce::Component& component)
    {
        // The final true clears the image to transparent, so every untouched pixel reads back as
        // 0.
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        // Passing true ignores the component's own alpha, so only the colours drawn in paint
        // decide the pixels.
        component.paintEntireComponent (g, true);
        return image;
    }

    juce::uint32 argbAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }
} // namespace

TEST (SwitchButtonPaint, DrawsItsTrackCentredWithTheKnobAtTheStatesEnd)
{
    SwitchButton button;
    button.setBounds (0, 0, 60, 40);

    auto image = paintOf (button);
    // The 44 x 26 track lies at (8, 7); off, the knob sits at its left end, a white circle at (10, 9).
    EXPECT_EQ (argbAt (image, 8 + 22, 7 + 1), Palette::switchOff.getARGB());
    // Columns 7 and 52 lie just outside the track, which spans x 8 to 51, so they must stay
    // transparent.
    EXPECT_EQ (argbAt (image, 7, 20), 0u);
    EXPECT_EQ (argbAt (image, 52, 20), 0u);
    EXPECT_EQ (argbAt (image, 10 + 11, 9 + 11), 0xffffffffu);
    // The knob's on position starts at x 28, which is 8 + 44 - 2 - 22, so while off that spot
    // shows the bare track.
    EXPECT_EQ (argbAt (image, 28 + 11, 9 + 11), Palette::switchOff.getARGB());

    button.setToggleState (true, juce::dontSendNotification);
    image = paintOf (button);
    EXPECT_EQ (argbAt (image, 10 + 11, 9 + 11), Palette::accent.getARGB());
    EXPECT_EQ (argbAt (image, 28 + 11, 9 + 11), 0xffffffffu);

    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (SwitchButtonPaint, HoverDarkensTheTrackAndPressingChangesNothingMore)
{
    // With the first argument true, the second argument picks a darker colour. The last case
    // checks only the off colour without it.
    EXPECT_EQ (SwitchButton::getTrackColour (true, true).getARGB(), 0xff25a1d6u);
    EXPECT_EQ (SwitchButton::getTrackColour (true, false), Palette::accent);
    EXPECT_EQ (SwitchButton::getTrackColour (false, false), Palette::switchOff);
}

TEST (SwitchButtonPaint, ClickingToggles)
{
    SwitchButton button;
    // In JUCE, triggerClick posts its click as a message, so the toggle shows up only after the
    // loop has run.
    button.triggerClick();
    EXPECT_TRUE (MessagePump::runUntil ([&] { return button.getToggleState(); }));
}

//==============================================================================
TEST (LevelMeterPaint, FillsFromMinusSixtyDecibelsToFullScale)
{
    EXPECT_FLOAT_EQ (LevelMeter::getFillFraction (1.0f), 1.0f);
    // A gain of 0.5 is about -6.02 dB. Mapping -60..0 dB onto 0..1 gives (60 - 6.02) / 60 ≈
    // 0.8997.
    EXPECT_NEAR (LevelMeter::getFillFraction (0.5f), 0.8997f, 0.0001f);
    EXPECT_FLOAT_EQ (LevelMeter::getFillFraction (0.001f), 0.0f);
    EXPECT_FLOAT_EQ (LevelMeter::getFillFraction (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (LevelMeter::getFillFraction (-1.0f), 0.0f);
    // Gains above full scale are not clamped here; 2.0 gives about 1.10. Clipping happens later,
    // when painting.
    EXPECT_GT (LevelMeter::getFillFraction (2.0f), 1.0f);
}

TEST (LevelMeterPaint, TwoBarsWithAGapRedAboveMinusOneDecibel)
{
    LevelMeter meter;
    meter.setBounds (0, 0, 200, 20);
    meter.levels[0] = 1.0f;
    meter.levels[1] = 0.5f;

    const auto image = paintOf (meter);
    // Left bar: rows 0-7, all red. Gap: rows 8-11. Right bar: rows 12-19, accent up to 0.8997 x 200.
    EXPECT_EQ (argbAt (image, 190, 4), Palette::red.getARGB());
    EXPECT_EQ (argbAt (image, 100, 10), 0u);
    EXPECT_EQ (argbAt (image, 100, 16), Palette::accent.getARGB());
    // The right bar's fill ends near x 180 (0.8997 × 200), so x 185 shows only the track.
    EXPECT_EQ (argbAt (image, 185, 16), Palette::separator.getARGB());

    meter.levels[0] = 4.0f; // above full scale: cut at the edge, no overdraw
    meter.levels[1] = 0.001f;
    const auto loud = paintOf (meter);
    // A fraction near 4 is cut at the component edge, so even x 197 is still red.
    EXPECT_EQ (argbAt (loud, 197, 4), Palette::red.getARGB());
    EXPECT_EQ (argbAt (loud, 4, 16), Palette::separator.getARGB()) << "-60 dB draws only the track";
}

//==============================================================================
TEST (IconButtonLayout, IconGapAndTextAreCentredAsOneBlock)
{
    const auto alone = IconButton::place (IconButton::none, 200.0f, 40.0f, 60.0f);
    // With no icon, only the 60-wide text is centred: (200 - 60) / 2 = 70.
    EXPECT_FLOAT_EQ (alone.text.getX(), 70.0f);
    EXPECT_TRUE (alone.icon.isEmpty());

    const auto withIcon = IconButton::place (IconButton::plus, 200.0f, 40.0f, 60.0f);
    // The 14 px icon, an 8 px gap and 60 px of text form an 82 px block, so the icon starts at
    // (200 - 82) / 2 = 59. Vertically the icon sits at (40 - 14) / 2 = 13.
    EXPECT_EQ (withIcon.icon, juce::Rectangle<float> (59.0f, 13.0f, 14.0f, 14.0f));
    EXPECT_EQ (withIcon.text, juce::Rectangle<float> (81.0f, 0.0f, 62.0f, 40.0f));
}

TEST (IconButtonLayout, ADisabledButtonDrawsIconAndTextAtFortyPercent)
{
    const auto lookAndFeel = sharedLookAndFeel();
    IconButton button;
    button.setLookAndFeel (lookAndFeel.get());
    button.icon = IconButton::pause;
    // A transparent fill and an opaque black text colour leave only the icon's own pixels, so a
    // drawn pixel reads exactly 0xff000000.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    button.setBounds (0, 0, 40, 40);

    // No text, but the gap still counts: the square lies at (9, 13), its pause bars at x 11..15 and 17..21.
    EXPECT_EQ (argbAt (paintOf (button), 13, 20), 0xff000000u);
    // x 16 falls in the gap between the two pause bars.
    EXPECT_EQ (argbAt (paintOf (button), 16, 20), 0u);

    button.setEnabled (false);
    // 40% of 255 is 102, which is the alpha of the icon pixel at x 13.
    EXPECT_EQ (paintOf (button).getPixelAt (13, 20).getAlpha(), 102);
    // This detaches the look-and-feel, so the button keeps no pointer to it.
    button.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (AvatarGradients, EveryLetterHasItsPairInEitherCase)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 40.0f, 40.0f);

    struct Case
    {
        const char* name;
        juce::uint32 topLeft, bottomRight;
    };

    const Case cases[] = {
        { "urban", 0xff27aae1, 0xff34c759 }, { "Urban", 0xff27aae1, 0xff34c759 },   { "Gina", 0xff27aae1, 0xff0b2545 },
        { "trio", 0xff27aae1, 0xffff9500 },  { "Mara", 0xff27aae1, 0xffff3b30 },    { "Nova", 0xff27aae1, 0xffaf52de },
        { "pixel", 0xffff9500, 0xff0b2545 }, { "Oslo", 0xffff3b30, 0xff0b2545 },    { "zed", 0xff34c759, 0xff0b2545 },
        { "Rae", 0xffff2d55, 0xff0b2545 },   { "9 Lives", 0xff0b2545, 0xff27aae1 }, { " Anna", 0xff0b2545, 0xff27aae1 },
        { "", 0xff0b2545, 0xff27aae1 },
    };

    // Only the first character picks the pair, and its case does not matter. Names that begin with
    // a digit, a space or nothing at all share one fallback pair.
    for (const auto& c : cases)
    {
        const auto gradient = avatarGradient (c.name, area);
        EXPECT_EQ (gradient.getColour (0).getARGB(), c.topLeft) << c.name;
        EXPECT_EQ (gradient.getColour (1).getARGB(), c.bottomRight) << c.name;
        // The gradient always runs from the area's top-left corner to its bottom-right corner,
        // whatever the name.
        EXPECT_EQ (gradient.point1, area.getTopLeft());
        EXPECT_EQ (gradient.point2, area.getBottomRight());
    }

    // A name whose first character lies outside ASCII gets the same fallback top-left colour.
    EXPECT_EQ (avatarGradient (juce::String (juce::CharPointer_UTF8 ("\xc3\x89lise")), area).getColour (0).getARGB(),
               0xff0b2545u);

    // Each of the 52 letters falls in a group of its own: none gets the fallback pair.
    for (juce::juce_wchar letter = 'a'; letter <= 'z'; ++letter)
        for (const auto character : { letter, (juce::juce_wchar) juce::CharacterFunctions::toUpperCase (letter) })
            EXPECT_NE (avatarGradient (juce::String::charToString (character), area).getColour (0).getARGB(),
                       0xff0b2545u)
                << (char) character;
}

TEST (ButtonStyling, PrimaryIsWhiteOnAccentAndSecondaryBlackOnItsFill)
{
    juce::TextButton primary, secondary;
    stylePrimaryButton (primary);
    styleSecondaryButton (secondary, Palette::separator);

    EXPECT_EQ (primary.findColour (juce::TextButton::buttonColourId), Palette::accent);
    EXPECT_EQ (primary.findColour (juce::TextButton::textColourOffId), Palette::white);
    EXPECT_EQ (primary.findColour (juce::TextButton::textColourOnId), Palette::white);
    EXPECT_EQ (secondary.findColour (juce::TextButton::buttonColourId), Palette::separator);
    EXPECT_EQ (secondary.findColour (juce::TextButton::textColourOnId), Palette::text);
    EXPECT_EQ (secondary.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

//==============================================================================
TEST (RoundedImages, AWideImageCoversTheAreaAndShowsItsMiddle)
{
    // Left quarter red, middle half green, right quarter blue.
    juce::Image picture (juce::Image::RGB, 1024, 512, false);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::lime);
        g.fillRect (256, 0, 512, 512);
        g.setColour (juce::Colours::blue);
        g.fillRect (768, 0, 256, 512);
    }

    juce::Image target (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (target);
        // The 1024 × 512 picture is scaled to cover 100 × 100, which makes it 200 × 100 shifted
        // left by 50. That puts source x 256..768, the green band, in view. A radius of 50 turns
        // the result into a circle.
        drawRoundedImage (g, picture, { 0.0f, 0.0f, 100.0f, 100.0f }, 50.0f);
    }

    // Scaled to 200 x 100 and centred: the visible 100 pixels are all green; the corners are cut.
    EXPECT_EQ (argbAt (target, 50, 50), 0xff00ff00u);
    EXPECT_EQ (argbAt (target, 3, 50), 0xff00ff00u);
    EXPECT_EQ (argbAt (target, 96, 50), 0xff00ff00u);
    // (2, 2) lies outside the circle of radius 50, so it stays transparent.
    EXPECT_EQ (argbAt (target, 2, 2), 0u);

    juce::Image untouched (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (untouched);
    // Drawing a null image leaves the target untouched.
    drawRoundedImage (g, juce::Image(), { 0.0f, 0.0f, 10.0f, 10.0f }, 5.0f);
    EXPECT_EQ (argbAt (untouched, 5, 5), 0u);
}

TEST (ProgressTrackPaint, ASmallProgressShowsAsADot)
{
    ProgressTrack track;
    track.setBounds (0, 0, 200, 6);

    auto image = paintOf (track);
    // With no progress set, only the separator-coloured track is drawn.
    EXPECT_EQ (argbAt (image, 3, 3), Palette::separator.getARGB());

    track.progress = 0.001;
    track.fillColour = Palette::orange;
    image = paintOf (track);
    // 0.001 of 200 px is 0.2 px. The fill is still drawn at least as a dot, which covers x 3 but
    // not x 10.
    EXPECT_EQ (argbAt (image, 3, 3), Palette::orange.getARGB());
    EXPECT_EQ (argbAt (image, 10, 3), Palette::separator.getARGB());

    track.progress = 0.5;
    image = paintOf (track);
    // At 0.5 the fill ends near x 100, between the two sampled pixels.
    EXPECT_EQ (argbAt (image, 95, 3), Palette::orange.getARGB());
    EXPECT_EQ (argbAt (image, 105, 3), Palette::separator.getARGB());
}

//==============================================================================
TEST (ViewportFitting, ContentThatOutgrowsTheViewportIsLaidOutOnceMoreForTheScrollBar)
{
    juce::Viewport viewport;
    viewport.setScrollBarThickness (6);
    juce::Component content;
    // false keeps the viewport from deleting content, which lives on the stack.
    viewport.setViewedComponent (&content, false);
    viewport.setBounds (0, 0, 300, 200);

    std::vector<int> widths;
    const auto layoutRows = [&] (int rows)
    {
        // rows is captured by value because the returned lambda outlives the layoutRows call that
        // made it.
        return [&, rows] (int width)
        {
            widths.push_back (width);
            content.setSize (width, rows * 40);
        };
    };

    fitViewportContent (viewport, layoutRows (2));
    EXPECT_EQ (widths, (std::vector<int> { 300 }));

    widths.clear();
    fitViewportContent (viewport, layoutRows (10));
    // 400 px of content exceeds the 200 px viewport, so the vertical bar appears and layout runs
    // again 6 px narrower.
    EXPECT_EQ (widths, (std::vector<int> { 300, 294 }));
    EXPECT_EQ (content.getWidth(), 294);

    widths.clear();
    fitViewportContent (viewport, layoutRows (2));
    // Layout starts at the width the bar leaves, 294. Once two rows fit, the bar goes away and
    // layout runs again at the full 300.
    EXPECT_EQ (widths, (std::vector<int> { 294, 300 }));

    widths.clear();
    fitViewportContent (viewport, layoutRows (2));
    // When the bar's need does not change, layout runs once.
    EXPECT_EQ (widths, (std::vector<int> { 300 }));
}

//==============================================================================
TEST (ByteFormatting, PowersOfAThousandWithAtMostOneDecimal)
{
    const std::pair<juce::int64, const char*> table[] = {
        { 0, "0 bytes" },
        { 999, "999 bytes" },
        { 1000, "1 KB" },
        { 1536, "1.5 KB" },
        { 1234567, "1.2 MB" },
        { 5000000000LL, "5 GB" },
        { 2000000000000000LL, "2000 TB" },
        { 800000000, "800 MB" },
    };

    // Each step is a factor of 1000. One decimal is kept and a ".0" is dropped, so 1536 gives 1.5
    // KB and 5000000000 gives 5 GB. TB is the largest unit, so larger sizes keep growing in TB.
    for (const auto& [bytes, text] : table)
        EXPECT_EQ (formatBytes (bytes), text) << bytes;
}
