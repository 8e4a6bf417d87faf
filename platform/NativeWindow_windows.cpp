#include "platform/NativeWindow.h"

#include <windows.h>

bool NativeWindow::isOnScreen (juce::Component& component)
{
    // A child window is visible only while every window around it is.
    auto* peer = component.getPeer();
    return peer != nullptr && IsWindowVisible ((HWND) peer->getNativeHandle()) != FALSE;
}
