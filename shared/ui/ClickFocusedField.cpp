#include "shared/ui/ClickFocusedField.h"

ClickFocusedField::ClickFocusedField()
{
    setWantsKeyboardFocus (false);
}

// The window itself may get the focus from the server only after the click: the field keeps wanting it
// until then, so that JUCE hands it on to the field when it arrives.
void ClickFocusedField::focus()
{
    // A field out of sight can have no focus, and wants none.
    if (! isShowing())
        return;

    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

void ClickFocusedField::mouseDown (const juce::MouseEvent& event)
{
    if (! hasKeyboardFocus (true))
        focus();

    juce::TextEditor::mouseDown (event);
}

void ClickFocusedField::focusLost (FocusChangeType cause)
{
    setWantsKeyboardFocus (false);
    juce::TextEditor::focusLost (cause);
}
