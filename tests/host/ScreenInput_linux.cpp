// The host's own X connection, to settle its windows' events before an embedded editor goes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "tests/host/ScreenInput.h"

#include "tests/support/MessagePump.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

struct ScreenInput::Display
{
    ::Display* x = XOpenDisplay (nullptr);

    ~Display()
    {
        if (x != nullptr)
            XCloseDisplay (x);
    }
};

namespace
{
    // Long enough for the host's message loop to hand each event to the plug-in's window.
    constexpr int eventGapMs = 60;
} // namespace

ScreenInput::ScreenInput()
    : display (std::make_unique<Display>())
{
}

ScreenInput::~ScreenInput() = default;

juce::Image ScreenInput::grab (juce::Rectangle<int> area)
{
    Display connection;

    if (connection.x == nullptr || area.isEmpty())
        return {};

    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    const auto width = (unsigned int) area.getWidth(), height = (unsigned int) area.getHeight();

    if (auto* image = XGetImage (connection.x, DefaultRootWindow (connection.x), area.getX(), area.getY(), width,
                                 height, AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000 | (pixel & 0xffffff))));
            }

        XDestroyImage (image);
    }

    return picture;
}

void ScreenInput::click (juce::Point<int> screenPosition)
{
    auto* x = display->x;
    XTestFakeMotionEvent (x, -1, screenPosition.x, screenPosition.y, CurrentTime);
    XFlush (x);
    MessagePump::run (eventGapMs * 2);
    XTestFakeButtonEvent (x, Button1, True, CurrentTime);
    XFlush (x);
    MessagePump::run (eventGapMs);
    XTestFakeButtonEvent (x, Button1, False, CurrentTime);
    XFlush (x);
    MessagePump::run (eventGapMs);
    park();
}

void ScreenInput::hover (juce::Point<int> screenPosition)
{
    auto* x = display->x;
    XTestFakeMotionEvent (x, -1, screenPosition.x, screenPosition.y, CurrentTime);
    XFlush (x);
}

void ScreenInput::type (const juce::String& text)
{
    auto* x = display->x;
    const auto shift = XKeysymToKeycode (x, XK_Shift_L);

    for (auto character : text)
    {
        // Printable ASCII characters are their own key symbols; capitals are their letter with Shift.
        const auto upper = juce::CharacterFunctions::isUpperCase (character);
        const auto keycode = XKeysymToKeycode (x, (KeySym) juce::CharacterFunctions::toLowerCase (character));

        if (keycode == 0)
            continue;

        if (upper)
            XTestFakeKeyEvent (x, shift, True, CurrentTime);

        XTestFakeKeyEvent (x, keycode, True, CurrentTime);
        XTestFakeKeyEvent (x, keycode, False, CurrentTime);

        if (upper)
            XTestFakeKeyEvent (x, shift, False, CurrentTime);

        XFlush (x);
        MessagePump::run (eventGapMs / 2);
    }
}

void ScreenInput::park()
{
    auto* x = display->x;
    const auto screen = DefaultScreen (x);
    XTestFakeMotionEvent (x, -1, DisplayWidth (x, screen) - 1, DisplayHeight (x, screen) - 1, CurrentTime);
    XFlush (x);
    MessagePump::run (eventGapMs);
}

//==============================================================================
HostWindow::HostWindow (juce::AudioPluginInstance& instance)
    : editor (instance.createEditorIfNeeded())
{
    if (editor == nullptr)
        return;

    // The host's own window and the plug-in's view in it both see the keys that reach the host.
    window.addKeyListener (&keys);
    editor->addKeyListener (&keys);

    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
}

namespace
{
    // JUCE reads its connection only when data arrives on it; an event sent to one of its own windows makes
    // sure of that, and comes after everything the server had already sent.
    void wakeEventReading (::Display* x, ::Window window)
    {
        XEvent wake {};
        wake.xclient.type = ClientMessage;
        wake.xclient.window = window;
        wake.xclient.message_type = XInternAtom (x, "VELMORA_TEST_WAKE", False);
        wake.xclient.format = 32;
        XSendEvent (x, window, False, NoEventMask, &wake);
        XFlush (x);
    }

    // Until the server has nothing more for the host's windows: every event it sent has been handled, and
    // every callback that the handling posted has run. A resize of an embedded editor goes back and forth
    // between the two sides for a while, however slowly the machine runs.
    bool settleWindowEvents (juce::Component& hostWindow)
    {
        auto* x = juce::XWindowSystem::getInstance()->getDisplay();
        auto* peer = hostWindow.getPeer();

        if (x == nullptr || peer == nullptr)
            return MessagePump::runPending();

        const auto window = (::Window) peer->getNativeHandle();
        const auto hasEventsWaiting = [x]
        {
            XSync (x, False);
            return XPending (x) > 0;
        };

        return MessagePump::runUntil (
            [&]
            {
                if (! hasEventsWaiting())
                    return MessagePump::runPending() && ! hasEventsWaiting();

                wakeEventReading (x, window);
                return false;
            });
    }
} // namespace

void HostWindow::settle()
{
    settleWindowEvents (window);
}

bool HostWindow::waitForKeyboardFocus (FocusPlace place, int timeoutMilliseconds)
{
    auto* x = juce::XWindowSystem::getInstance()->getDisplay();
    auto* peer = window.getPeer();

    if (x == nullptr || peer == nullptr)
        return false;

    const auto hostWindow = (::Window) peer->getNativeHandle();

    // How many windows the focus lies below the host's: 0 for the host's own, -1 outside it.
    const auto focusDepth = [x, hostWindow]
    {
        ::Window focus = 0;
        int revert = 0, depth = 0;
        XGetInputFocus (x, &focus, &revert);

        for (; focus != 0 && focus != PointerRoot && focus != hostWindow; ++depth)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (x, focus, &root, &parent, &children, &count) == 0)
                return -1;

            if (children != nullptr)
                XFree (children);

            focus = parent == root ? 0 : parent;
        }

        return focus == hostWindow ? depth : -1;
    };

    // The plug-in's window lies in the window that embeds it; the host's own key window lies beside that.
    const auto lowest = place == FocusPlace::pluginWindow ? 2 : 0;
    return MessagePump::runUntil ([&] { return MessagePump::runPending() && focusDepth() >= lowest; },
                                  timeoutMilliseconds);
}

HostWindow::~HostWindow()
{
    // JUCE's X11 embedding answers an embedded window's resize with callbacks that use the embedding
    // component: they all run while it still exists.
    settle();
    window.removeKeyListener (&keys);

    if (editor != nullptr)
        editor->removeKeyListener (&keys);

    window.clearContentComponent();
    editor.reset();
    MessagePump::runPending();
}
