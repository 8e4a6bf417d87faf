#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The X server as a user meets it: what the screen shows, and a pointer and keyboard that act through
    the server (XTest), so that a plug-in's own window receives them as from a person. The plug-in draws
    into a window of its own inside the host's, which no snapshot of the host's components can see.
*/
class ScreenInput
{
public:
    ScreenInput();
    ~ScreenInput();

    /** The screen's pixels in an area; an invalid image when the display cannot be opened. */
    static juce::Image grab (juce::Rectangle<int> area);

    /** Moves the pointer to a point of the screen, presses and releases the left button there, then
        parks the pointer outside every window so that nothing stays hovered.
    */
    void click (juce::Point<int> screenPosition);

    /** Moves the pointer to a point of the screen and leaves it there. */
    void hover (juce::Point<int> screenPosition);

    /** Types text (letters, digits and spaces) into whatever has the keyboard focus. */
    void type (const juce::String& text);

    /** Moves the pointer to the screen's bottom right corner. */
    void park();

private:
    struct Display;
    std::unique_ptr<Display> display;
};

/** A host's window around a plug-in's editor, as a DAW opens it. */
struct HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& instance);
    ~HostWindow();

    juce::Rectangle<int> getEditorScreenBounds() const { return editor->getScreenBounds(); }

    /** Until every event the X server has for the window has been handled, and every request the window's
        handling made (a change of the keyboard focus) has reached the server.
    */
    void settle();

    enum class FocusPlace
    {
        hostWindow,  // the host's window or any window inside it
        pluginWindow // the plug-in's own window, inside the window that embeds it in the host's
    };

    /** Until the X keyboard focus is in that place: the window manager gives it to a new window some time
        after it appears, and a click into the plug-in hands it on to the plug-in's window. False when that
        never happens.
    */
    bool waitForKeyboardFocus (FocusPlace place, int timeoutMilliseconds = 60000);

    /** The text of the keys that reached the host: those that the plug-in's window did not take. */
    juce::String getKeysSeen() const { return keys.seen; }

    struct KeyRecorder final : public juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            seen << juce::String::charToString (key.getTextCharacter());
            return false;
        }

        juce::String seen;
    };

    KeyRecorder keys;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window { "Test DAW", juce::Colours::darkgrey, 0 };
};
