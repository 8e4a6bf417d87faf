#include "platform/Environment.h"
#include "shared/link/LanecastLink.h"
#include "shared/link/LanecastLinkShared.h"
#include "shared/link/LinkAtomic.h"
#include "shared/ui/Palette.h"
#include "tests/host/ScreenInput.h"
#include "tests/support/MessagePump.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"

#include <gtest/gtest.h>

#include <map>

// JUCE's VST3 hosting, like Ardour, gives every plug-in window one shared run loop, through which the
// plug-ins' own message loops run once a window is open. Closing one window of a plug-in module must leave
// the module's other windows and every instance's timers running.

using LinkAtomic::load;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int generousMs = 10000;

    enum class Plugin
    {
        lanecast,
        mixvane
    };

    struct WindowsCase
    {
        const char* name;
        Plugin closedAndWatched; // two windows of this plug-in: the first closes, the second is watched
        Plugin other;            // one window of the other plug-in
    };

    const WindowsCase windowsCases[] = {
        { "ClosingALanecastWindow", Plugin::lanecast, Plugin::mixvane },
        { "ClosingAMixvaneWindow", Plugin::mixvane, Plugin::lanecast },
    };

    const juce::Point<int> closedPosition { 40, 40 }, otherPosition { 40, 400 }, watchedPosition { 480, 150 };

    // Lanecast's level meter in its window; the height Mixvane's window grows by, and the size of JUCE's
    // corner resizer in its bottom right corner.
    const juce::Rectangle<int> lanecastMeter { 20, 256, 340, 12 };
    constexpr int mixvaneGrowth = 100, cornerSize = 18;

    int countPixels (const juce::Image& picture, std::initializer_list<juce::Colour> colours)
    {
        int count = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (std::find (colours.begin(), colours.end(), picture.getPixelAt (x, y)) != colours.end())
                    ++count;

        return count;
    }

    class SharedRunLoop : public testing::TestWithParam<WindowsCase>
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (folders.isInEffect());
            link = LanecastLink::Shared::get (Environment::system());
            ASSERT_NE (link->getView(), nullptr);
        }

        void TearDown() override
        {
            windows.clear();
            instances.clear();
        }

        juce::AudioPluginInstance* loadPlugin (Plugin plugin)
        {
            const auto* bundle = plugin == Plugin::lanecast ? VELMORA_LANECAST_BUNDLE : VELMORA_MIXVANE_BUNDLE;
            instances.push_back (host.load (juce::File (bundle), sampleRate, blockSize));
            return instances.back().get();
        }

        HostWindow& open (juce::AudioPluginInstance& instance, juce::Point<int> position)
        {
            windows.push_back (std::make_unique<HostWindow> (instance));
            windows.back()->window.setTopLeftPosition (position);
            return *windows.back();
        }

        /** The heartbeat of every instance in the link file, by its id: the owned stem slots, the mix entries. */
        std::map<juce::int64, juce::int64> readHeartbeats() const
        {
            std::map<juce::int64, juce::int64> heartbeats;
            auto& view = *link->getView();

            for (auto& slot : view.slots)
                if (const auto owner = load (slot.ownerId); owner != 0)
                    heartbeats[owner] = load (slot.heartbeatMs);

            for (auto& entry : view.mixEntries)
                if (const auto owner = load (entry.instanceId); owner != 0)
                    heartbeats[owner] = load (entry.heartbeatMs);

            return heartbeats;
        }

        /** Waits until the link holds an entry for every loaded instance. */
        bool waitForEveryInstance()
        {
            return MessagePump::runUntil ([this] { return readHeartbeats().size() == instances.size(); }, generousMs);
        }

        /** Twice in a row, every instance's heartbeat moves on from where it was. */
        testing::AssertionResult everyHeartbeatAdvances()
        {
            for (int round = 0; round < 2; ++round)
            {
                const auto before = readHeartbeats();
                std::map<juce::int64, juce::int64> now;
                const auto advanced = [&]
                {
                    now = readHeartbeats();

                    for (const auto& [owner, heartbeat] : before)
                        if (now[owner] == heartbeat)
                            return false;

                    return true;
                };

                if (! MessagePump::runUntil (advanced, generousMs))
                {
                    auto failure = testing::AssertionFailure() << "heartbeats that stood still:";

                    for (const auto& [owner, heartbeat] : before)
                        if (now[owner] == heartbeat)
                            failure << " " << juce::String::toHexString (owner) << " at " << heartbeat;

                    return failure;
                }
            }

            return testing::AssertionSuccess();
        }

        /** Lanecast's meter lights up while loud audio plays through it, and goes dark once the audio stops. */
        testing::AssertionResult meterFollowsTheAudio (juce::AudioPluginInstance& instance, HostWindow& window)
        {
            const auto meter = lanecastMeter + window.getEditorScreenBounds().getPosition();
            const auto litPixels = [&] {
                return countPixels (ScreenInput::grab (meter), { Palette::accent, Palette::red });
            };

            TestPlayHead playHead;
            juce::AudioBuffer<float> block (2, blockSize);
            const auto lit = MessagePump::runUntil (
                [&]
                {
                    for (int channel = 0; channel < 2; ++channel)
                        juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.5f, blockSize);

                    PluginHost::render (instance, playHead, block);
                    return litPixels() > 100;
                },
                generousMs);

            if (! lit)
                return testing::AssertionFailure() << "the meter stayed dark while audio played";

            if (! MessagePump::runUntil ([&] { return litPixels() == 0; }, generousMs))
                return testing::AssertionFailure() << "the meter stayed lit after the audio stopped";

            return testing::AssertionSuccess();
        }

        /** Mixvane's window paints what a host adds to it: the page's white bottom margin and, in the new
            corner, JUCE's grey resizer, which no other window there would show together.
        */
        testing::AssertionResult paintsWhenTheHostGrowsIt (HostWindow& window)
        {
            window.editor->setSize (window.editor->getWidth(), window.editor->getHeight() + mixvaneGrowth);

            const auto painted = MessagePump::runUntil (
                [&]
                {
                    auto bottom = window.getEditorScreenBounds().removeFromBottom (cornerSize);
                    const auto corner = ScreenInput::grab (bottom.removeFromRight (cornerSize));
                    const auto margin = ScreenInput::grab (bottom);
                    const auto cornerWhite = countPixels (corner, { Palette::background });
                    return margin.isValid() &&
                           countPixels (margin, { Palette::background }) == margin.getWidth() * margin.getHeight() &&
                           cornerWhite > cornerSize * cornerSize / 4 && cornerWhite < cornerSize * cornerSize * 9 / 10;
                },
                generousMs);

            if (! painted)
                return testing::AssertionFailure() << "the added area was never painted";

            return testing::AssertionSuccess();
        }

        PrivateSystemFolders folders;
        std::shared_ptr<LanecastLink::Shared> link;
        PluginHost host;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        std::vector<std::unique_ptr<HostWindow>> windows;
    };
} // namespace

TEST_P (SharedRunLoop, TheOtherWindowsAndEveryTimerKeepRunningAfterOneWindowCloses)
{
    const auto& windowsCase = GetParam();
    auto* closed = loadPlugin (windowsCase.closedAndWatched);
    auto* watched = loadPlugin (windowsCase.closedAndWatched);
    auto* other = loadPlugin (windowsCase.other);

    for (auto* instance : { closed, watched, other })
        ASSERT_NE (instance, nullptr) << host.getError();

    ASSERT_TRUE (waitForEveryInstance());

    // The watched window opens last, so that it lies in front of the others.
    open (*other, otherPosition);
    open (*closed, closedPosition);
    auto& watchedWindow = open (*watched, watchedPosition);

    for (auto& window : windows)
        ASSERT_NE (window->editor, nullptr);

    ASSERT_TRUE (MessagePump::runUntil ([&] { return watchedWindow.editor->isShowing(); }, generousMs));
    EXPECT_TRUE (everyHeartbeatAdvances()) << "with every window open";

    windows.erase (windows.begin() + 1);

    EXPECT_TRUE (everyHeartbeatAdvances()) << "after one window closed";

    if (windowsCase.closedAndWatched == Plugin::lanecast)
        EXPECT_TRUE (meterFollowsTheAudio (*watched, watchedWindow));
    else
        EXPECT_TRUE (paintsWhenTheHostGrowsIt (watchedWindow));

    // Its instance keeps working without a window, too.
    EXPECT_TRUE (everyHeartbeatAdvances()) << "at the end";
}

INSTANTIATE_TEST_SUITE_P (PluginWindows, SharedRunLoop, testing::ValuesIn (windowsCases), NamedAfterCase());
