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

ScreenInput::ScreenInput() : display (std::make_unique<Display>()) {}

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
HostWindow::HostWindow (juce::AudioPluginInstance& instance) : editor (instance.createEditorIfNeeded())
{
    if (editor == nullptr)
        return;

    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
}

HostWindow::~HostWindow()
{
    // JUCE's X11 embedding posts callbacks that use the embedding component: let them run while it still
    // exists.
    MessagePump::run (50);
    window.clearContentComponent();
    editor.reset();
    MessagePump::run (50);
}
