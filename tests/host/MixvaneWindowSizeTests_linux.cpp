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
        window.editor->setSize (size.askedWidth, size.askedHeight);
        EXPECT_TRUE (MessagePump::runUntil (
            [&] { return hasSize (window, size.width, size.height) && savesEditorSize (size.width, size.height); },
            10000))
            << window.editor->getWidth() << " x " << window.editor->getHeight();
    }

    HostWindow reopened (*instance);
    ASSERT_NE (reopened.editor, nullptr);
    EXPECT_TRUE (hasSize (reopened, size.width, size.height))
        << reopened.editor->getWidth() << " x " << reopened.editor->getHeight();
}

INSTANTIATE_TEST_SUITE_P (HostSizes, MixvaneWindowSize, testing::ValuesIn (hostSizeCases), NamedAfterCase());
