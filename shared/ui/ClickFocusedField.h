#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Lets a text field take the keyboard focus only when the user clicks into it. A host hands the keyboard
    focus to the plug-in's window on any click there, and JUCE passes it on to the first field that wants
    it, or back to the field that last had it: a key meant for the host became part of the field's text.
    The field therefore wants the focus only from a click into it until it loses the focus.
*/
class ClickFocusedField final : private juce::MouseListener, private juce::TextEditor::Listener
{
public:
    explicit ClickFocusedField (juce::TextEditor& field);
    ~ClickFocusedField() override;

    /** Gives the field the keyboard focus, as a click into it does. */
    static void focus (juce::TextEditor& field);

private:
    void mouseDown (const juce::MouseEvent& event) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    juce::TextEditor& field;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickFocusedField)
};
