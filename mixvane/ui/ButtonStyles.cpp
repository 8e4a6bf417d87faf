/*
 * Gives buttons a fill and text colour and makes them clickable, through one shared helper.
 */
#include "mixvane/ui/ButtonStyles.h"

#include "shared/ui/ClickableControl.h"
#include "shared/ui/Palette.h"

namespace
{
    void styleButton (juce::Button& button, juce::Colour fill, juce::Colour text)
    {
        button.setColour (juce::TextButton::buttonColourId, fill);
        button.setColour (juce::TextButton::textColourOffId, text);
        // The same text colour for on and off, so a toggled button keeps its text colour.
        button.setColour (juce::TextButton::textColourOnId, text);
        makeClickable (button);
    }
} // namespace

void stylePrimaryButton (juce::Button& button)
{
    styleButton (button, Palette::accent, Palette::white);
}

void styleSecondaryButton (juce::Button& button, juce::Colour fill)
{
    styleButton (button, fill, Palette::text);
}
