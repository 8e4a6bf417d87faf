// JUCE's own connection to the X server, through the library it loaded.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/NativeWindow.h"

bool NativeWindow::isOnScreen (juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return false;

    // An embedded window is viewable only while every window around it is mapped.
    XWindowAttributes attributes {};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer->getNativeHandle(),
                                                                  &attributes) &&
           attributes.map_state == IsViewable;
}
