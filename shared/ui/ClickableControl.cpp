/*
 * Sets the hand cursor and turns off both ways a control could gain keyboard focus.
 */
#include "shared/ui/ClickableControl.h"

void makeClickable (juce::Component& control)
{
    control.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    control.setWantsKeyboardFocus (false);
    control.setMouseClickGrabsKeyboardFocus (false);
}
