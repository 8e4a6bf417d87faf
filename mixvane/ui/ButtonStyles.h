#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main action of a view: white text on the accent, with the pointing hand. */
void stylePrimaryButton (juce::Button& button);

/** A quieter action: black text on the given fill, with the pointing hand. */
void styleSecondaryButton (juce::Button& button, juce::Colour fill);
