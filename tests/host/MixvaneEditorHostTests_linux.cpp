#include "tests/host/MixvaneHostFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

namespace
{
    const juce::Colour background { 0xffffffff };
    const juce::Colour accent { 0xff27aae1 };

    /** What the X server shows in a screen area: the plug-in draws into a window of its own inside the
        host's, which no snapshot of the host's components can see.
    */
    juce::Image grabScreen (juce::Rectangle<int> area)
    {
        juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return {};

        const auto width = (unsigned int) area.getWidth(), height = (unsigned int) area.getHeight();

        if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), width, height,
                                     AllPlanes, ZPixmap))
        {
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    picture.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000 | (pixel & 0xffffff))));
                }

            XDestroyImage (image);
        }

        XCloseDisplay (display);
        return picture;
    }

    int countPixels (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (picture.getPixelAt (x, y) == colour)
                    ++count;

        return count;
    }

    /** A host's window around the plug-in's editor, as a DAW opens it. */
    struct HostWindow
    {
        explicit HostWindow (juce::AudioPluginInstance& instance)
            : editor (instance.createEditorIfNeeded())
        {
            if (editor == nullptr)
                return;

            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.setTopLeftPosition (40, 40);
            window.setVisible (true);
        }

        ~HostWindow()
        {
            // JUCE's X11 embedding posts callbacks that use the embedding component: let them run while it
            // still exists.
            MessagePump::run (50);
            window.clearContentComponent();
            editor.reset();
            MessagePump::run (50);
        }

        juce::Rectangle<int> getEditorScreenBounds() const { return editor->getScreenBounds(); }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::DocumentWindow window { "Test DAW", juce::Colours::darkgrey, 0 };
    };

    using MixvaneEditorHost = MixvaneHostFixture;
} // namespace

TEST_F (MixvaneEditorHost, OpensAtItsSizePaintsResizesAndCloses)
{
    {
        HostWindow window (*instance);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_EQ (window.editor->getWidth(), 760);
        EXPECT_EQ (window.editor->getHeight(), 600);

        // The header's wordmark is drawn on every page in the accent colour on the white background.
        juce::Image picture;
        const auto painted = MessagePump::runUntil (
            [&]
            {
                picture = grabScreen (window.getEditorScreenBounds());
                return picture.isValid() && picture.getPixelAt (8, 300) == background &&
                       countPixels (picture, { 80, 24, 240, 36 }, accent) > 30;
            },
            10000);
        EXPECT_TRUE (painted) << "no Velmora window on the screen";

        window.editor->setSize (1000, 700);
        MessagePump::run (200);
        EXPECT_EQ (window.editor->getWidth(), 1000);
    }

    // The plug-in kept the size the host gave it, also in the state that the host saves.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto restored = loadMixvane();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    MessagePump::run (50);

    HostWindow reopened (*restored);
    ASSERT_NE (reopened.editor, nullptr);
    EXPECT_EQ (reopened.editor->getWidth(), 1000);
    EXPECT_EQ (reopened.editor->getHeight(), 700);
}

TEST_F (MixvaneEditorHost, ClosingAndReopeningKeepsTheProcessorWorking)
{
    for (int opening = 0; opening < 3; ++opening)
    {
        HostWindow window (*instance);
        ASSERT_NE (window.editor, nullptr);
        MessagePump::run (100);
        EXPECT_TRUE (PluginHost::passesAudioThrough (*instance, playHead, 20, blockSize)) << opening;
    }

    EXPECT_TRUE (PluginHost::passesAudioThrough (*instance, playHead, 200, blockSize));
}
