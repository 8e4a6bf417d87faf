#include "platform/Environment.h"
#include "shared/link/LanecastLink.h"
#include "shared/link/LanecastLinkShared.h"
#include "shared/link/LinkAtomic.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"
#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

using LinkAtomic::load;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr juce::int64 announcedId = 0x0123456789abcdefLL;

    // The plug-in finds its folders and the link file through the system like any program on the
    // desktop, so the test points the system's folders at private ones before loading it. The test then
    // meets the plug-in where Mixvane would: in the link file of this process, on the real clock.
    class LanecastHost : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (folders.isInEffect());
            link = LanecastLink::Shared::get (environment);
            ASSERT_NE (link->getView(), nullptr);

            instance = loadPlugin();
            ASSERT_NE (instance, nullptr) << pluginHost.getError();
        }

        void TearDown() override
        {
            instance.reset();
            MessagePump::run (10);
        }

        std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
        {
            return pluginHost.load (juce::File (VELMORA_LANECAST_BUNDLE), sampleRate, blockSize);
        }

        LinkFile& view() const { return *link->getView(); }

        void beatAsPrimary() const
        {
            LinkAtomic::exchange (view().header.primaryHeartbeatMs, LanecastLink::nowMs (environment.clock));
        }

        /** The slot the plug-in claims on its timer, found by its owner id; -1 when none appears. */
        int waitForOwnedSlot (juce::int64 otherThan = 0)
        {
            int found = -1;

            MessagePump::runUntil (
                [&]
                {
                    for (int index = 0; index < LinkFile::numSlots; ++index)
                    {
                        const auto owner = load (view().slots[index].ownerId);

                        if (owner != 0 && owner != otherThan)
                            found = index;
                    }

                    return found >= 0;
                });
            return found;
        }

        /** Waits for two more heartbeats, so that a whole tick ran after whatever the test changed. */
        bool waitForTicks (int slot)
        {
            for (int beat = 0; beat < 2; ++beat)
            {
                const auto before = load (view().slots[slot].heartbeatMs);

                if (! MessagePump::runUntil ([&] { return load (view().slots[slot].heartbeatMs) != before; }))
                    return false;
            }

            return true;
        }

        bool waitForText (LinkText& text, const juce::String& expected)
        {
            return MessagePump::runUntil ([&] { return LanecastLink::readText (text) == expected; });
        }

        void expectPassThrough (int numBlocks)
        {
            EXPECT_TRUE (PluginHost::passesAudioThrough (*instance, playHead, numBlocks, blockSize));
        }

        PrivateSystemFolders folders;
        const Environment& environment = Environment::system();
        std::shared_ptr<LanecastLink::Shared> link;
        PluginHost pluginHost;
        TestPlayHead playHead;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
} // namespace

TEST_F (LanecastHost, TheHostsTrackNameAndColourReachTheSlot)
{
    const auto slot = waitForOwnedSlot();
    ASSERT_GE (slot, 0);
    EXPECT_TRUE (waitForText (view().slots[slot].stemName, "Stem"));

    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Bass DI";
    properties.colour = juce::Colour (0xff2266aa);
    instance->updateTrackProperties (properties);

    EXPECT_TRUE (waitForText (view().slots[slot].trackName, "Bass DI"));
    EXPECT_EQ (LanecastLink::readText (view().slots[slot].stemName), "Bass DI");
    EXPECT_EQ (load (view().slots[slot].colour), 0xff2266aau);
}

TEST_F (LanecastHost, StateRoundTripsThroughTheHost)
{
    const auto slot = waitForOwnedSlot();
    ASSERT_GE (slot, 0);

    // The stems panel's requests set the custom name and the include flag, as the editor would.
    beatAsPrimary();
    auto& requested = view().slots[slot];
    LanecastLink::writeText (requested.requestedName, "Lead vox");
    LinkAtomic::fetchAdd (requested.renameRequestCounter, 1);
    LinkAtomic::exchange (requested.includeRequestValue, 0);
    LinkAtomic::fetchAdd (requested.includeRequestCounter, 1);
    ASSERT_TRUE (waitForText (requested.stemName, "Lead vox"));
    ASSERT_TRUE (MessagePump::runUntil ([&] { return load (requested.included) == 0u; }));

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    const auto firstOwner = load (requested.ownerId);
    instance.reset();

    auto restored = loadPlugin();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    const auto restoredSlot = waitForOwnedSlot (firstOwner);
    ASSERT_GE (restoredSlot, 0);
    EXPECT_TRUE (waitForText (view().slots[restoredSlot].stemName, "Lead vox"));
    EXPECT_TRUE (MessagePump::runUntil ([&] { return load (view().slots[restoredSlot].included) == 0u; }));
    restored.reset();
}

TEST_F (LanecastHost, RecordsItsStemDuringAnAnnouncedExport)
{
    const auto slot = waitForOwnedSlot();
    ASSERT_GE (slot, 0);

    beatAsPrimary();
    LinkAtomic::exchange (view().header.nextCaptureId, announcedId);
    ASSERT_TRUE (waitForTicks (slot));

    instance->setNonRealtime (true);
    expectPassThrough (100);

    beatAsPrimary();
    EXPECT_TRUE (MessagePump::runUntil (
        [&]
        {
            return load (view().slots[slot].captureId) == announcedId &&
                   load (view().slots[slot].status) == (juce::int32) linkSlotRecording;
        }));

    // The wrapper passes the host's processing mode with each block: the next real-time one ends the export.
    instance->setNonRealtime (false);
    playHead.isPlaying = false;
    expectPassThrough (2);
    ASSERT_TRUE (
        MessagePump::runUntil ([&] { return load (view().slots[slot].status) == (juce::int32) linkSlotDone; }));

    EXPECT_EQ (load (view().slots[slot].samples), 100 * blockSize);
    EXPECT_EQ (load (view().slots[slot].timelineStartSamples), 0);
    EXPECT_EQ (load (view().slots[slot].sampleRate), 48000);

    const auto wavFile = LanecastLink::getSlotFile (environment.folders, announcedId, slot);
    EXPECT_TRUE (wavFile.isAChildOf (folders.getRoot()));
    ASSERT_TRUE (TestSignal::matches (TestSignal::readWav (wavFile), 0, 100 * blockSize));

    const auto json = juce::JSON::parse (wavFile.withFileExtension ("json"));
    EXPECT_EQ (json["plugin"].toString(), "Velmora Lanecast");
    EXPECT_EQ ((int) json["slot"], slot);
    EXPECT_EQ ((int) json["blockSize"], blockSize);
}

// The host opens the window as a DAW would: on the desktop of the virtual display, under its window manager.
TEST_F (LanecastHost, OpensItsWindowAtItsSizeAndKeepsWorkingAfterItCloses)
{
    const auto slot = waitForOwnedSlot();
    ASSERT_GE (slot, 0);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);

        EXPECT_TRUE (MessagePump::runUntil (
            [&] { return editor->isShowing() && editor->getWidth() == 380 && editor->getHeight() == 320; }))
            << editor->getWidth() << " x " << editor->getHeight();

        // Paint and refresh for a while, with audio and a stem rename arriving.
        expectPassThrough (20);
        beatAsPrimary();
        LanecastLink::writeText (view().slots[slot].requestedName, "Round " + juce::String (round));
        LinkAtomic::fetchAdd (view().slots[slot].renameRequestCounter, 1);
        EXPECT_TRUE (waitForText (view().slots[slot].stemName, "Round " + juce::String (round)));
        editor->repaint();
        MessagePump::run (100);

        // The window has a fixed size, but a host may still resize its frame around it, and back.
        editor->setSize (600, 500);
        MessagePump::run (100);
        editor->setSize (380, 320);
        MessagePump::run (100);
        EXPECT_TRUE (editor->isShowing());

        editor.reset();
        MessagePump::run (20);
    }

    // Closing the windows changed nothing for the processor: it passes audio and keeps its slot alive.
    expectPassThrough (20);
    EXPECT_TRUE (waitForTicks (slot));
    EXPECT_EQ (LanecastLink::readText (view().slots[slot].stemName), "Round 1");
}
