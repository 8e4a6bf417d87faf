/*
 * Draws the capture panel's round button in its three states and runs the pulse of its armed ring.
 * setArmState stores the state and caption, starts the 16 ms timer only when armed, and otherwise
 * stops it and puts the pulse back to 0. Each timer tick calls advancePulse, which keeps pulse
 * within [0, 1) and repaints. paintButton reads state and pulse to draw a circle inset 14 px on
 * each side, the widening, fading ring while armed, a filled or outlined body, a glyph and the
 * caption below it.
 */
#include "mixvane/ui/ArmButton.h"

#include "shared/ui/ClickableControl.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

namespace
{
    // At pulse 1 the ring lies this many pixels outside the circle. At pulse 0 it is drawn at
    // ringAlpha opacity.
    constexpr float ringGrowth = 14.0f;
    constexpr float ringAlpha = 0.45f;

    // Applies scale to the red, green and blue channels, clamps each result to 0..255 and
    // truncates it to a byte. Alpha is kept unchanged.
    juce::Colour scaleChannels (juce::Colour colour, float (*scale) (float))
    {
        const auto channel = [scale] (juce::uint8 value)
        { return (juce::uint8) juce::jlimit (0.0f, 255.0f, scale ((float) value)); };

        return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()),
                             colour.getAlpha());
    }
} // namespace

ArmButton::ArmButton()
    : juce::Button ("Arm")
{
    setButtonText ("Arm");
    makeClickable (*this);
}

void ArmButton::setArmState (State newState, const juce::String& caption)
{
    state = newState;
    setButtonText (caption);

    if (state == armed)
    {
        // Calling this again while armed must not restart a running timer, because that would
        // delay the next frame.
        if (! isTimerRunning())
            startTimer (pulseIntervalMs);
    }
    else
    {
        stopTimer();
        pulse = 0.0f;
    }

    repaint();
}

void ArmButton::advancePulse()
{
    pulse += pulseStep;

    // The pulse wraps instead of resetting to 0, so a new ring starts once about 90 steps of 1/90
    // have passed, roughly 1.44 s at 16 ms a frame.
    if (pulse >= 1.0f)
        pulse -= 1.0f;

    repaint();
}

void ArmButton::setPulse (float newPulse)
{
    pulse = newPulse;
    repaint();
}

void ArmButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The 28 px taken off the shorter side leaves 14 px on each side for the ring's growth. For
    // example, 200 x 160 gives a diameter of 132. A button too small for a circle draws nothing.
    const auto diameter = (float) juce::jmin (getWidth(), getHeight()) - 28.0f;

    if (diameter <= 0.0f)
        return;

    const auto x = ((float) getWidth() - diameter) / 2.0f;
    const auto y = ((float) getHeight() - diameter) / 2.0f;
    const auto cx = x + diameter / 2.0f;
    const auto cy = y + diameter / 2.0f;
    juce::Colour glyph;

    if (state == armed)
    {
        // At pulse 0.5 the opacity is 0.225, and the ring lies 7 px outside the circle on every
        // side. The opacity is clamped before it becomes a byte.
        const auto alpha = (1.0f - pulse) * ringAlpha;
        const auto offset = pulse * ringGrowth;
        const auto alphaByte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f);
        g.setColour (Palette::accent.withAlpha ((juce::uint8) alphaByte));
        g.drawEllipse (x - offset, y - offset, diameter + 2.0f * offset, diameter + 2.0f * offset, 3.0f);
    }

    if (state == armed || state == recording)
    {
        auto fill = Palette::accent;

        // When pressed, each channel is scaled down. When hovered, each channel moves a fixed
        // fraction of the way towards 255.
        if (down)
            fill = scaleChannels (fill, [] (float c) { return c * 0.86956525f; });
        else if (highlighted)
            fill = scaleChannels (fill, [] (float c) { return 255.0f - (255.0f - c) * 0.9259259f; });

        g.setColour (fill);
        g.fillEllipse (x, y, diameter, diameter);
        glyph = Palette::white;
    }
    else
    {
        // When idle, the body is tinted only on hover or press. The outline is inset by 2 px, so
        // its 4 px stroke stays inside the circle.
        const auto fillAlpha = down ? 0.16f : highlighted ? 0.08f : 0.0f;
        g.setColour (Palette::accent.withAlpha (fillAlpha));
        g.fillEllipse (x, y, diameter, diameter);
        g.setColour (Palette::accent);
        g.drawEllipse (x + 2.0f, y + 2.0f, diameter - 4.0f, diameter - 4.0f, 4.0f);
        glyph = Palette::accent;
    }

    g.setColour (glyph);

    // The glyph shows a solid dot when idle, a ring around a dot when armed, and a rounded square
    // while recording.
    if (state == idle)
    {
        g.fillEllipse (cx - 12.0f, cy - 12.0f, 24.0f, 24.0f);
    }
    else if (state == armed)
    {
        g.drawEllipse (cx - 10.5f, cy - 10.5f, 21.0f, 21.0f, 2.5f);
        g.fillEllipse (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
    }
    else
    {
        g.fillRoundedRectangle (cx - 10.0f, cy - 10.0f, 20.0f, 20.0f, 3.0f);
    }

    g.setFont (fontForStyle (TextStyle::heading));
    // The caption sits in a 22 px strip that starts 16 px below the centre, under the glyph, and
    // is as wide as the circle.
    g.drawText (getButtonText(), juce::Rectangle<float> (x, cy + 16.0f, diameter, 22.0f), juce::Justification::centred,
                true);
}
