#include "lanecast/LanecastEditor.h"
#include "lanecast/LanecastProcessor.h"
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
