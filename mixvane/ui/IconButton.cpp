/*
 * Draws a text button whose small vector icon and label are measured and centred together as one
 * block. paintButton lays out that block with place, which tests can also call on its own, then
 * draws the icon and the text in the same text colour, dimmed when the button is disabled.
 */
#include "mixvane/ui/IconButton.h"

#include "shared/ui/TextStyle.h"
#include "shared/ui/VelmoraLookAndFeel.h"

namespace
{
    constexpr float iconSize = 14.0f;
    constexpr float iconGap = 8.0f;
    constexpr float strokeThickness = 1.8f;
    constexpr float disabledAlpha = 0.4f;

    juce::Font buttonFont()
    {
        return fontForStyle (TextStyle::emphasis);
    }

    void stroke (juce::Graphics& g, const juce::Path& path, float thickness = strokeThickness)
    {
        g.strokePath (path,
                      juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
} // namespace

// Example: width 100, height 30, textWidth 50 with an icon gives a 72-wide block, x0 = 14, icon
// {14, 8, 14, 14} and text {36, 0, 52, 30}; with none, x0 = 25 and the icon is empty. A block
// wider than the button gets a negative x0 and overflows both sides equally.
IconButton::Placement IconButton::place (int iconToPlace, float width, float height, float textWidth)
{
    const auto size = iconToPlace != none ? iconSize : 0.0f;
    const auto gap = iconToPlace != none ? iconGap : 0.0f;
    const auto x0 = (width - (size + gap + textWidth)) / 2.0f;

    // The text box is two pixels wider than the measured width, which leaves slack for drawText,
    // since drawText may shorten text that does not fit.
    return { { x0, (height - size) / 2.0f, size, size }, { x0 + size + gap, 0.0f, textWidth + 2.0f, height } };
}

void IconButton::setPreviewPlaying (bool playing)
{
    setButtonText (playing ? "Pause Preview" : "Play Preview");
    // The text and the icon change together, so the repaint recentres the newly measured block.
    icon = playing ? pause : play;
    repaint();
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

    const auto font = buttonFont();
    const auto placement =
        place (icon, (float) getWidth(), (float) getHeight(), font.getStringWidthFloat (getButtonText()));

    auto colour = findColour (juce::TextButton::textColourOffId);

    // The same colour serves the icon and the text, so a disabled button dims both by
    // disabledAlpha.
    if (! isEnabled())
        colour = VelmoraLookAndFeel::scaleAlpha (colour, disabledAlpha);

    g.setColour (colour);
    drawIcon (g, placement.icon);

    g.setFont (font);
    g.drawText (getButtonText(), placement.text, juce::Justification::centredLeft, true);
}

void IconButton::drawIcon (juce::Graphics& g, juce::Rectangle<float> square) const
{
    const auto x = square.getX(), y = square.getY(), w = square.getWidth(), h = square.getHeight();
    juce::Path path;

    // The fixed offsets below suit the 14-pixel square; icon is a plain int, so a value outside
    // the enum falls to default and draws nothing.
    switch (icon)
    {
        // Two arrows: the upper one points right and the lower one points left.
        case swap:
            path.startNewSubPath (x + 1, y + 4);
            path.lineTo (x + w - 1, y + 4);
            path.startNewSubPath (x + w - 4.5f, y + 0.5f);
            path.lineTo (x + w - 1, y + 4);
            path.lineTo (x + w - 4.5f, y + 7.5f);
            path.startNewSubPath (x + w - 1, y + h - 4);
            path.lineTo (x + 1, y + h - 4);
            path.startNewSubPath (x + 4.5f, y + h - 7.5f);
            path.lineTo (x + 1, y + h - 4);
            path.lineTo (x + 4.5f, y + h - 0.5f);
            stroke (g, path);
            break;

        case play:
            path.addTriangle (x + 2, y + 1, x + 2, y + h - 1, x + w - 1, y + h / 2);
            g.fillPath (path);
            break;

        case pause:
            // Two bars four pixels wide, one inset at each side of the square.
            g.fillRoundedRectangle (x + 2, y, 4, h, 1.0f);
            g.fillRoundedRectangle (x + w - 6, y, 4, h, 1.0f);
            break;

        case close:
            path.startNewSubPath (x + 2, y + 2);
            path.lineTo (x + w - 2, y + h - 2);
            path.startNewSubPath (x + w - 2, y + 2);
            path.lineTo (x + 2, y + h - 2);
            stroke (g, path, 2.0f);
            break;

        case back:
        {
            const auto cx = x + w / 2;
            path.startNewSubPath (cx + 2.5f, y + 1.5f);
            path.lineTo (cx - 3.5f, y + h / 2);
            path.lineTo (cx + 2.5f, y + h - 1.5f);
            stroke (g, path);
            break;
        }

        case plus:
            g.fillRoundedRectangle (x + 1, y + (h - 2) / 2, w - 2, 2, 1.0f);
            g.fillRoundedRectangle (x + (w - 2) / 2, y + 1, 2, h - 2, 1.0f);
            break;

        case none:
        default:
            break;
    }
}
