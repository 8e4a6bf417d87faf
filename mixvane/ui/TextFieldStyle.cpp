/*
 * Styles a text editor: body font for typed and existing text, secondary-coloured placeholder,
 * indent 12, vertically centred.
 */
#include "mixvane/ui/TextFieldStyle.h"

#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

void styleTextField (juce::TextEditor& field, const juce::String& placeholder)
{
    const auto font = fontForStyle (TextStyle::body);
    field.setFont (font);
    field.applyFontToAllText (font);
    field.setTextToShowWhenEmpty (placeholder, Palette::secondaryText);
    field.setIndents (12, 0);
    field.setJustification (juce::Justification::centredLeft);
}
