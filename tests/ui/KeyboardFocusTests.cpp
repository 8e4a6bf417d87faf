#include "lanecast/LanecastEditor.h"
#include "lanecast/LanecastProcessor.h"
#include "shared/ui/ClickFocusedField.h"
#include "tests/ui/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
    /** The text of every button under a component that would take the keyboard focus. */
    juce::StringArray buttonsTakingTheKeyboard (juce::Component& root)
    {
        juce::StringArray found;

        for (auto* child : root.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child))
                if (button->getWantsKeyboardFocus() || button->getMouseClickGrabsKeyboardFocus())
                    found.add (button->getButtonText().isNotEmpty() ? button->getButtonText() : button->getName());

            found.addArray (buttonsTakingTheKeyboard (*child));
        }

        return found;
    }

    juce::String describe (juce::Component& component)
    {
        return juce::String (typeid (component).name()) + " " + component.getComponentID() + " " + component.getName();
    }

    /** Every component under a component that would take the keyboard focus now. */
    juce::StringArray componentsTakingTheKeyboard (juce::Component& root)
    {
        juce::StringArray found;

        for (auto* child : root.getChildren())
        {
            if (child->getWantsKeyboardFocus())
                found.add (describe (*child));

            found.addArray (componentsTakingTheKeyboard (*child));
        }

        return found;
    }

    /** Every text field under a component that does not follow the fields' rule. */
    juce::StringArray fieldsOfTheirOwn (juce::Component& root)
    {
        juce::StringArray found;

        for (auto* child : root.getChildren())
        {
            if (dynamic_cast<juce::TextEditor*> (child) != nullptr &&
                dynamic_cast<ClickFocusedField*> (child) == nullptr)
                found.add (describe (*child));

            found.addArray (fieldsOfTheirOwn (*child));
        }

        return found;
    }
} // namespace

// A button holding the focus takes it back from the field clicked next, in hosts that hand the focus
// back to the plug-in's window on a click: the notes could then not be typed in.
TEST (KeyboardFocus, OnlyTextFieldsTakeTheKeyboard)
{
    EditorRig rig;
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();
    editor.getNewProjectView().setArtists ({ { "a1", "The Lanterns", {} }, { "a2", "Nova", {} } });
    EXPECT_EQ (buttonsTakingTheKeyboard (editor), juce::StringArray());

    TestEnvironment environment;
    LanecastProcessor lanecast (environment);
    LanecastEditor lanecastEditor (lanecast);
    EXPECT_EQ (buttonsTakingTheKeyboard (lanecastEditor), juce::StringArray());
}

// JUCE hands a click on a component that wants no focus to the first one that does, and a host's window
// hands the focus back to it: only a field that the user clicked into may want the keyboard, so that every
// other key reaches the host. Every text field of both editors, on every page, follows the fields' one rule.
TEST (KeyboardFocus, NothingWantsTheKeyboardUntilTheUserClicksIntoAField)
{
    EditorRig rig;
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();
    editor.getNewProjectView().setArtists ({ { "a1", "The Lanterns", {} }, { "a2", "Nova", {} } });
    editor.getSidePanel().selectTab (true);

    EXPECT_EQ (componentsTakingTheKeyboard (editor), juce::StringArray());
    EXPECT_EQ (fieldsOfTheirOwn (editor), juce::StringArray());

    TestEnvironment environment;
    LanecastProcessor lanecast (environment);
    LanecastEditor lanecastEditor (lanecast);
    EXPECT_EQ (componentsTakingTheKeyboard (lanecastEditor), juce::StringArray());
    EXPECT_EQ (fieldsOfTheirOwn (lanecastEditor), juce::StringArray());
}
