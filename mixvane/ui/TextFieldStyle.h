#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's text fields: Regular 13, the placeholder in the secondary text colour, a left indent of
    12, the text centred vertically.
*/
void styleTextField (juce::TextEditor& field, const juce::String& placeholder);
