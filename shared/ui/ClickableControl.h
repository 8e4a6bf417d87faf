#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes a component a control that the mouse presses: the pointing hand over it, and no keyboard focus.
    Only text fields take the keyboard. A button that kept the focus would take it back from the field the
    user clicks next, in hosts whose window manager hands the focus back to the plug-in's window on a
    click: the plug-in then restores the component that last had it.
*/
void makeClickable (juce::Component& control);
