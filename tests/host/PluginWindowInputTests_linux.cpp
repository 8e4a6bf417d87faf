#include "shared/ui/Palette.h"
#include "shared/ui/SwitchButton.h"
#include "tests/host/ScreenInput.h"
#include "tests/support/MessagePump.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"

#include <gtest/gtest.h>

// A person's pointer and keyboard in the plug-ins' own windows, through the X server, as a DAW's user meets
// them: where the keyboard focus goes on a click, and which window shows the pointer hovering.

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int generousMs = 10000;
    constexpr int focusWaitMs = 3000;

    // Places in Lanecast's window: the stem name field, the "Include in bounces" switch, and the blank gap
    // between the header and the panel.
    const juce::Point<int> stemNameField { 190, 116 }, includeSwitch { 336, 208 }, blankGap { 190, 55 };

    // A point of the switch's track that its knob never covers: left of the knob while the switch is on.
    const juce::Point<int> switchTrack { 322, 208 };

    class PluginWindowInput : public testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (folders.isInEffect()); }

        void TearDown() override
        {
            input.park();
            windows.clear();
            instances.clear();
        }

        juce::AudioPluginInstance* loadLanecast()
        {
            instances.push_back (host.load (juce::File (VELMORA_LANECAST_BUNDLE), sampleRate, blockSize));
            return instances.back().get();
        }

        HostWindow& open (juce::AudioPluginInstance& instance, juce::Point<int> position)
        {
            windows.push_back (std::make_unique<HostWindow> (instance));
            windows.back()->window.setTopLeftPosition (position);
            return *windows.back();
        }

        /** Waits until the window shows the editor where the host placed it. */
        static bool waitUntilShown (HostWindow& window, juce::Point<int> place)
        {
            const auto onScreen = [&]
            {
                const auto picture = ScreenInput::grab (window.getEditorScreenBounds());
                return picture.isValid() && picture.getPixelAt (place.x, place.y) == juce::Colour (Palette::surface);
            };

            return window.editor != nullptr &&
                   MessagePump::runUntil ([&] { return window.editor->isShowing() && onScreen(); }, generousMs);
        }

        /** The colour the screen shows at a point of a window's editor. */
        static juce::Colour colourAt (HostWindow& window, juce::Point<int> place)
        {
            const auto picture =
                ScreenInput::grab (juce::Rectangle<int> (1, 1) + window.getEditorScreenBounds().getPosition() + place);
            return picture.isValid() ? picture.getPixelAt (0, 0) : juce::Colour();
        }

        /** The custom stem name in the state that the plug-in saves now. */
        static juce::String savedStemName (juce::AudioPluginInstance& instance)
        {
            const auto blob = PluginHost::getSavedComponentState (instance);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            return xml != nullptr ? xml->getStringAttribute ("customStemName") : "(no state)";
        }

        PrivateSystemFolders folders;
        PluginHost host;
        ScreenInput input;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        std::vector<std::unique_ptr<HostWindow>> windows;
    };

    //==============================================================================
    struct FocusCase
    {
        const char* name;
        juce::Point<int> clicked;
        const char* savedName; // after typing "x" and closing the window
        bool hostSeesTheKey;
    };

    const FocusCase focusCases[] = {
        { "TheSwitchLeavesTheFieldAlone", includeSwitch, "", true },
        { "ABlankPartLeavesTheFieldAlone", blankGap, "", true },
        { "TheFieldTakesTheKey", stemNameField, "Stemx", false },
    };

    class LanecastWindowFocus : public PluginWindowInput, public testing::WithParamInterface<FocusCase>
    {
    };
} // namespace

// A key that the user types after clicking in the window belongs to the DAW, unless the click went into the
// stem name field: the field alone takes the keyboard focus, and only from a click into it. A key that the
// field does not take reaches the host.
TEST_P (LanecastWindowFocus, OnlyAClickIntoTheFieldLetsAKeyReachTheStemName)
{
    const auto& focusCase = GetParam();
    auto* lanecast = loadLanecast();
    ASSERT_NE (lanecast, nullptr) << host.getError();

    auto& window = open (*lanecast, { 40, 40 });
    ASSERT_TRUE (waitUntilShown (window, stemNameField.translated (0, -30)));
    ASSERT_TRUE (window.waitForKeyboardFocus (HostWindow::FocusPlace::hostWindow))
        << "the window manager never focused the host's window";

    // The server sends a key to the window that has the focus when the key arrives: the field's window
    // takes it from a click into the field, and a window manager may answer the click by focusing the
    // host's window first, so the key waits until the plug-in's window has it. The window manager may
    // also hand the focus to the host after the field took it: a user then clicks into the field again.
    const auto clickTheField = [&]
    {
        input.click (window.getEditorScreenBounds().getPosition() + focusCase.clicked);
        window.settle();
        return focusCase.hostSeesTheKey ||
               window.waitForKeyboardFocus (HostWindow::FocusPlace::pluginWindow, focusWaitMs);
    };

    ASSERT_TRUE (clickTheField() || clickTheField() || clickTheField())
        << "the clicks never gave the plug-in's window the keyboard focus";

    input.type ("x");
    window.settle();

    if (focusCase.hostSeesTheKey)
        EXPECT_TRUE (MessagePump::runUntil ([&] { return window.getKeysSeen() == "x"; }, generousMs))
            << "the host saw \"" << window.getKeysSeen() << "\"";
    else
        EXPECT_EQ (window.getKeysSeen(), "");

    windows.clear();
    EXPECT_EQ (savedStemName (*lanecast), focusCase.savedName);
}

INSTANTIATE_TEST_SUITE_P (Clicks, LanecastWindowFocus, testing::ValuesIn (focusCases), NamedAfterCase());

// With two windows of one plug-in module open, the pointer hovers in each: the older window's switch lights
// up under it as the newer one's does.
TEST_F (PluginWindowInput, EveryWindowOfAModuleShowsTheHover)
{
    auto* older = loadLanecast();
    auto* newer = loadLanecast();

    for (auto* instance : { older, newer })
        ASSERT_NE (instance, nullptr) << host.getError();

    auto& olderWindow = open (*older, { 40, 40 });
    auto& newerWindow = open (*newer, { 480, 150 });

    for (auto* window : { &olderWindow, &newerWindow })
        ASSERT_TRUE (waitUntilShown (*window, stemNameField.translated (0, -30)));

    const auto plain = SwitchButton::getTrackColour (true, false);
    const auto hovered = SwitchButton::getTrackColour (true, true);
    ASSERT_EQ (colourAt (olderWindow, switchTrack), plain);
    ASSERT_EQ (colourAt (newerWindow, switchTrack), plain);

    for (auto* window : { &olderWindow, &newerWindow, &olderWindow })
    {
        auto* other = window == &olderWindow ? &newerWindow : &olderWindow;
        SCOPED_TRACE (window == &olderWindow ? "the older window" : "the newer window");
        input.hover (window->getEditorScreenBounds().getPosition() + includeSwitch);

        EXPECT_TRUE (MessagePump::runUntil (
            [&] { return colourAt (*window, switchTrack) == hovered && colourAt (*other, switchTrack) == plain; },
            generousMs))
            << "under the pointer: " << colourAt (*window, switchTrack).toDisplayString (false)
            << ", the other: " << colourAt (*other, switchTrack).toDisplayString (false);
    }
}
