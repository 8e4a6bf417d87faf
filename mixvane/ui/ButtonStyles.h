#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main action of a view: white text on the accent, a clickable control (ClickableControl.h). */
void stylePrimaryButton (juce::Button& button);

/** A quieter action: black text on the given fill, a clickable control. */
void styleSecondaryButton (juce::Button& button, juce::Colour fill);
