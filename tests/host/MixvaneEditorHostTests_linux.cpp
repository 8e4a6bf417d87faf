/*
 * Opens Mixvane's editor in a real window on the screen and checks that it takes its kept size,
 * paints its header, follows a host resize into the state it saves, reopens at that size in a
 * reloaded instance, and keeps passing audio through repeated openings. The helpers poll the
 * message loop or count exact pixel matches.
 */
#include "tests/host/MixvaneHostFixture.h"
#include "tests/host/ScreenInput.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour background { 0xffffffff };
    const juce::Colour accent { 0xff27aae1 };

    // Counts pixels exactly equal to the colour; right and bottom edges are excluded, so { 80, 24,
    // 240, 36 } covers 240 by 36, 8640 pixels.
    int countPixels (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (picture.getPixelAt (x, y) == colour)
                    ++count;

        return count;
    }

    // The window attaches at the minimum size and takes the size the plug-in kept right after.
    testing::AssertionResult takesItsKeptSize (HostWindow& window, int width, int height)
    {
        if (MessagePump::runUntil (
                [&] { return window.editor->getWidth() == width && window.editor->getHeight() == height; }))
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << window.editor->getWidth() << " x " << window.editor->getHeight();
    }

    using MixvaneEditorHost = MixvaneHostFixture;
} // namespace

TEST_F (MixvaneEditorHost, OpensAtItsSizePaintsResizesAndCloses)
{
    {
        HostWindow window (*instance);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_TRUE (takesItsKeptSize (window, 760, 600));

        // The header's wordmark is drawn on every page in the accent colour on the white background.
        juce::Image picture;
        const auto painted = MessagePump::runUntil (
            [&]
            {
                picture = ScreenInput::grab (window.getEditorScreenBounds());
                // A white pixel at the left edge and more than 30 accent pixels in the wordmark's
                // area tell a painted window from a blank one.
                return picture.isValid() && picture.getPixelAt (8, 300) == background &&
                       countPixels (picture, { 80, 24, 240, 36 }, accent) > 30;
            });
        EXPECT_TRUE (painted) << "no Velmora window on the screen";

        window.editor->setSize (1000, 700);
        // savesEditorSize waits for the plug-in's saved state, not only the window's width.
        EXPECT_TRUE (
            MessagePump::runUntil ([&] { return window.editor->getWidth() == 1000 && savesEditorSize (1000, 700); }));
        EXPECT_EQ (window.editor->getWidth(), 1000);
    }

    // The plug-in kept the size the host gave it, also in the state that the host saves.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto restored = loadMixvane();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    // Lets the restored state take effect before the reopened window asks for its size.
    ASSERT_TRUE (MessagePump::runPending());

    HostWindow reopened (*restored);
    ASSERT_NE (reopened.editor, nullptr);
    EXPECT_TRUE (takesItsKeptSize (reopened, 1000, 700));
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

    // After three openings and closings, a longer run still passes audio unchanged.
    EXPECT_TRUE (PluginHost::passesAudioThrough (*instance, playHead, 200, blockSize));
}
