#include "shared/ui/ClickFocusedField.h"

ClickFocusedField::ClickFocusedField (juce::TextEditor& fieldToGuard)
    : field (fieldToGuard)
{
    field.setWantsKeyboardFocus (false);
    field.addMouseListener (this, true);
    field.addListener (this);
}

ClickFocusedField::~ClickFocusedField()
{
    field.removeListener (this);
    field.removeMouseListener (this);
}

// The window itself may get the focus from the server only after the click: the field keeps wanting it
// until then, so that JUCE hands it on to the field when it arrives.
void ClickFocusedField::focus (juce::TextEditor& field)
{
    field.setWantsKeyboardFocus (true);
    field.grabKeyboardFocus();
}

void ClickFocusedField::mouseDown (const juce::MouseEvent&)
{
    if (! field.hasKeyboardFocus (true))
        focus (field);
}

void ClickFocusedField::textEditorFocusLost (juce::TextEditor&)
{
    field.setWantsKeyboardFocus (false);
}
