#pragma once

#include "shared/ui/ClickFocusedField.h"

/** A text that the user edits after a double-click into it, in a ClickFocusedField: the label itself
    never takes the keyboard, and its field has the focus only while the user edits the text.
*/
class ClickFocusedLabel final : public juce::Label
{
public:
    ClickFocusedLabel();

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor* editor) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickFocusedLabel)
};
