/*
 * Paints the toggle as a fixed 44 x 26 pill track with a knob, whatever the button's own size, and
 * makes it a mouse-only control that never takes the keyboard focus.
 */
#include "shared/ui/SwitchButton.h"

#include "shared/ui/ClickableControl.h"
#include "shared/ui/Palette.h"
#include "shared/ui/VelmoraLookAndFeel.h"

namespace
{
    constexpr float trackWidth = 44.0f;
    constexpr float trackHeight = 26.0f;
    constexpr float knobSize = 22.0f;
    constexpr float knobInset = 2.0f;
    constexpr double hoveredFactor = 0.952381; // 1 / 1.05
} // namespace

SwitchButton::SwitchButton()
{
    makeClickable (*this);
}

juce::Colour SwitchButton::getTrackColour (bool on, bool highlighted)
{
    const auto colour = on ? Palette::accent : Palette::switchOff;
    // Under the mouse the colour's brightness is scaled by the factor; otherwise the palette
    // colour is returned unchanged.
    return highlighted ? VelmoraLookAndFeel::scaleBrightness (colour, hoveredFactor) : colour;
}

void SwitchButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto on = getToggleState();
    // The track is centred: in a button 100 wide, x0 is 28; in one narrower than the track, x0
    // goes below 0.
    const auto x0 = ((float) getWidth() - trackWidth) / 2.0f;
    const auto y0 = ((float) getHeight() - trackHeight) / 2.0f;

    g.setColour (getTrackColour (on, highlighted));
    g.fillRoundedRectangle (x0, y0, trackWidth, trackHeight, trackHeight / 2.0f);

    // The knob sits 2 inside either end, at x0 + 2 when off and at x0 + 44 - 2 - 22 = x0 + 20 when
    // on, and 2 + 22 + 2 fills the 26 of the track's height.
    const juce::Rectangle<float> knob (x0 + (on ? trackWidth - knobInset - knobSize : knobInset), y0 + knobInset,
                                       knobSize, knobSize);

    // An ellipse of the knob's size, half a pixel lower, is drawn first, so the knob covers all of
    // it but its lower rim.
    g.setColour (juce::Colour (0x1f000000));
    g.fillEllipse (knob.translated (0.0f, 0.5f));
    g.setColour (juce::Colour (0xffffffff));
    g.fillEllipse (knob);
}
