#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The text field of both editors: it takes the keyboard focus only from a click into it. JUCE hands a
    click on a component that wants no focus (a blank part of the page, a button) to the first component
    that does, and the host's window gives the plug-in's window the focus back with the component that
    last had it: a key meant for the host became part of a field's text. The field therefore wants the
    focus only from a click into it until it loses the focus.
*/
class ClickFocusedField : public juce::TextEditor
{
public:
    ClickFocusedField();

    /** Gives the field the keyboard focus, as a click into it does: for a field that opens in answer to
        the user's own click elsewhere (a menu item, a button, the page it belongs to).
    */
    void focus();

    void mouseDown (const juce::MouseEvent& event) override;
    void focusLost (FocusChangeType cause) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickFocusedField)
};
