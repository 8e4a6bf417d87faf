#include "platform/NativeWindow.h"
#include "tests/host/MixvaneHostFixture.h"
#include "tests/host/ScreenInput.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

// JUCE's host asks the plug-in's view (checkSizeConstraint) before it gives the window a new size, as
// many hosts do; the plug-in's limits hold there and the size it kept is the one it reopens at.

namespace
{
    struct HostSizeCase
    {
        const char* name;
        int askedWidth, askedHeight;
        int width, height;
    };

    const HostSizeCase hostSizeCases[] = {
        { "TooLarge", 1800, 1266, 1600, 1100 },
        { "TooSmall", 600, 400, 720, 480 },
        { "Within", 900, 640, 900, 640 },
    };

    class MixvaneWindowSize : public MixvaneHostFixture, public testing::WithParamInterface<HostSizeCase>
    {
    protected:
        static bool hasSize (const HostWindow& window, int width, int height)
        {
            return window.editor->getWidth() == width && window.editor->getHeight() == height;
        }
    };
} // namespace

TEST_P (MixvaneWindowSize, AHostThatAsksGetsASizeWithinTheLimits)
{
    const auto& size = GetParam();

    {
        HostWindow window (*instance);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (MessagePump::runUntil ([&] { return hasSize (window, 760, 600); }));
        window.editor->setSize (size.askedWidth, size.askedHeight);
        EXPECT_TRUE (MessagePump::runUntil (
            [&] { return hasSize (window, size.width, size.height) && savesEditorSize (size.width, size.height); },
            10000))
            << window.editor->getWidth() << " x " << window.editor->getHeight();
    }

    // It attaches at the minimum size and takes the kept size right after.
    HostWindow reopened (*instance);
    ASSERT_NE (reopened.editor, nullptr);
    EXPECT_TRUE (MessagePump::runUntil ([&] { return hasSize (reopened, size.width, size.height); }))
        << reopened.editor->getWidth() << " x " << reopened.editor->getHeight();
}

INSTANTIATE_TEST_SUITE_P (HostSizes, MixvaneWindowSize, testing::ValuesIn (hostSizeCases), NamedAfterCase());

// Ardour takes the smallest size of the plug-in's window from the size the plug-in's view has when Ardour
// attaches it, and later sizes the window without asking the view. The plug-in attaches at its minimum and
// takes its kept size afterwards, so that the user can always make the window small again.
namespace
{
    /** A host that attaches like Ardour: no size below the view's size at the attach. */
    struct ArdourLikeWindow
    {
        explicit ArdourLikeWindow (juce::AudioPluginInstance& instance)
            : window (instance)
            , minimum (window.editor != nullptr ? window.editor->getLocalBounds() : juce::Rectangle<int>())
        {
        }

        void ask (int width, int height)
        {
            window.editor->setSize (juce::jmax (width, minimum.getWidth()), juce::jmax (height, minimum.getHeight()));
        }

        HostWindow window;
        const juce::Rectangle<int> minimum;
    };

    struct SmallerSize
    {
        int width, height;
    };

    const SmallerSize smallerSizes[] = { { 800, 620 }, { 760, 634 }, { 740, 514 }, { 720, 480 } };

    class MixvaneAttachSize : public MixvaneHostFixture
    {
    protected:
        static bool hasSize (const HostWindow& window, int width, int height)
        {
            return window.editor->getWidth() == width && window.editor->getHeight() == height;
        }

        /** A first window, opened at the default size, that the user sizes and the plug-in keeps. */
        void keepUserSizeFromAFirstWindow (int width, int height)
        {
            HostWindow window (*instance);
            ASSERT_NE (window.editor, nullptr);
            ASSERT_TRUE (MessagePump::runUntil ([&] { return hasSize (window, 760, 600); }));
            window.editor->setSize (width, height);
            ASSERT_TRUE (MessagePump::runUntil (
                [&] { return hasSize (window, width, height) && savesEditorSize (width, height); }, 10000));
        }
    };
} // namespace

TEST_F (MixvaneAttachSize, AHostThatTakesTheMinimumAtTheAttachCanMakeTheReopenedWindowSmallerAgain)
{
    ASSERT_NO_FATAL_FAILURE (keepUserSizeFromAFirstWindow (1200, 866));

    ArdourLikeWindow reopened (*instance);
    ASSERT_NE (reopened.window.editor, nullptr);
    EXPECT_EQ (reopened.minimum, juce::Rectangle<int> (720, 480));

    // The kept size follows the attach, and the attach did not replace it.
    EXPECT_TRUE (MessagePump::runUntil ([&] { return hasSize (reopened.window, 1200, 866); }, 10000));
    EXPECT_TRUE (savesEditorSize (1200, 866));

    for (const auto& size : smallerSizes)
    {
        reopened.ask (size.width, size.height);
        EXPECT_TRUE (MessagePump::runUntil (
            [&]
            { return hasSize (reopened.window, size.width, size.height) && savesEditorSize (size.width, size.height); },
            10000))
            << size.width << " x " << size.height << ": " << reopened.window.editor->getWidth() << " x "
            << reopened.window.editor->getHeight();
    }
}

// Ardour sets the attach size once more, about 50 ms after its window is on the screen, when it reopens a
// project: that size is the host's, not the user's. The window keeps its kept size, on the screen and in its
// state, and the user's own sizes afterwards are kept as before.
TEST_F (MixvaneAttachSize, TheHostsLateAttachSizeIsNotKept)
{
    ASSERT_NO_FATAL_FAILURE (keepUserSizeFromAFirstWindow (1200, 866));

    HostWindow reopened (*instance);
    ASSERT_NE (reopened.editor, nullptr);

    // The host's own moment, as Ardour's: 50 ms after its window is on the screen.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return NativeWindow::isOnScreen (reopened.window); }, 10000));
    const auto shownAt = juce::Time::getMillisecondCounter();
    MessagePump::runUntil ([&] { return juce::Time::getMillisecondCounter() - shownAt >= 50; });
    reopened.editor->setSize (720, 480);
    reopened.settle();

    EXPECT_TRUE (MessagePump::runUntil ([&] { return hasSize (reopened, 1200, 866); }, 10000))
        << reopened.editor->getWidth() << " x " << reopened.editor->getHeight();
    EXPECT_TRUE (savesEditorSize (1200, 866));

    // The user's own sizes, the minimum among them, are kept.
    for (const auto& size : { SmallerSize { 900, 700 }, SmallerSize { 720, 480 } })
    {
        reopened.editor->setSize (size.width, size.height);
        EXPECT_TRUE (MessagePump::runUntil (
            [&] { return hasSize (reopened, size.width, size.height) && savesEditorSize (size.width, size.height); },
            10000))
            << size.width << " x " << size.height << ": " << reopened.editor->getWidth() << " x "
            << reopened.editor->getHeight();
    }
}
