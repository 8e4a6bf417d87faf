#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the system's window manager says of a component's native window. */
namespace NativeWindow
{
    /** True once the window that holds the component is on the screen: the host has shown the window it
        embeds the component's window in. False for a component without a window of its own around it.
    */
    bool isOnScreen (juce::Component& component);
} // namespace NativeWindow
