#include "shared/ui/ClickFocusedLabel.h"

ClickFocusedLabel::ClickFocusedLabel()
{
    setEditable (false, true, false);

    // Editable labels want the focus in JUCE, to open their editor from the Tab key: a click beside it
    // would hand the label the keys meant for the host.
    setWantsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::none);
}

// The label hands the field to its own editing, which owns it from here.
juce::TextEditor* ClickFocusedLabel::createEditorComponent()
{
    auto field = std::make_unique<ClickFocusedField>();
    field->setName (getName());
    field->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    copyAllExplicitColoursTo (*field);

    const std::pair<int, int> editingColours[] = {
        { textWhenEditingColourId, juce::TextEditor::textColourId },
        { backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId },
        { outlineWhenEditingColourId, juce::TextEditor::focusedOutlineColourId },
    };

    for (const auto& [labelColour, fieldColour] : editingColours)
        if (isColourSpecified (labelColour))
            field->setColour (fieldColour, findColour (labelColour));

    return field.release();
}

// The double-click that opens the field is a click into it.
void ClickFocusedLabel::editorShown (juce::TextEditor* editor)
{
    if (auto* field = dynamic_cast<ClickFocusedField*> (editor))
        field->focus();
}
