#pragma once

#include "platform/Environment.h"
#include "shared/link/LanecastLinkShared.h"
#include "shared/link/LinkAtomic.h"
#include "tests/host/FakeServiceAnswers.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace EndToEnd
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int takeBlocks = 600; // 6.4 s: long enough to be sent
    constexpr const char* cloudProjectId = "velmora-test";

    // Each track, and the mix, carries its own known signal.
    constexpr int mixSignal = 6;
    inline int trackSignal (int track)
    {
        return track * 2;
    }

    inline const char* const trackNames[] = { "Drums", "Bass", "Keys" };

    /** A DAW session in this process: three tracks, each with a Lanecast instance loaded from its
        bundle, the mix side set up by each test, the link file they meet in and the fake service.
    */
    class EndToEndSession : public testing::Test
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
            lanecasts.clear();
            MessagePump::run (20);
        }

        void startService (FakeVelmoraService::Options options)
        {
            service = FakeServiceAnswers::start (options);
            ASSERT_NE (service->getPort(), 0) << "port " << options.port << " is taken";
        }

        void loadTracks()
        {
            for (int track = 0; track < 3; ++track)
            {
                auto lanecast = host.load (juce::File (VELMORA_LANECAST_BUNDLE), sampleRate, blockSize);
                ASSERT_NE (lanecast, nullptr) << host.getError();

                juce::AudioProcessor::TrackProperties properties;
                properties.name = trackNames[track];
                lanecast->updateTrackProperties (properties);
                lanecasts.push_back (std::move (lanecast));
            }
        }

        int countSlots (const std::function<bool (const LinkSlot&)>& condition) const
        {
            int count = 0;

            for (const auto& slot : link->getView()->slots)
                if (LinkAtomic::load (slot.ownerId) != 0 && condition (slot))
                    ++count;

            return count;
        }

        std::string describeSession() const
        {
            const auto& header = link->getView()->header;

            juce::StringArray calls, files, slots;
            for (const auto& request : service->getRequests())
                calls.add (request.getPathWithoutQuery());

            for (const auto& file : folders.getRoot().findChildFiles (juce::File::findFilesAndDirectories, true))
                files.add (file.getRelativePathFrom (folders.getRoot()));

            countSlots (
                [&] (const LinkSlot& slot)
                {
                    slots.add (juce::String (LinkAtomic::load (slot.status)) + "/" +
                               juce::String (LinkAtomic::load (slot.captureId)));
                    return true;
                });

            return "files: " + files.joinIntoString (", ").toStdString() +
                   "; slots (status/capture id): " + slots.joinIntoString (" ").toStdString() + "; header capture id " +
                   std::to_string (LinkAtomic::load (header.captureId)) + ", take state " +
                   std::to_string (LinkAtomic::load (header.takeState)) + ", next capture id " +
                   std::to_string (LinkAtomic::load (header.nextCaptureId)) +
                   "; service calls: " + calls.joinIntoString (" ").toStdString() + "; export log: " +
                   folders.getProductDataFolder().getChildFile ("Export log.txt").loadFileAsString().toStdString();
        }

        /** One block of the whole session: every track through its Lanecast, the mix through Mixvane. */
        void renderBlock (bool playing)
        {
            playHead.isPlaying = playing;
            juce::MidiBuffer midi;

            for (size_t track = 0; track < lanecasts.size(); ++track)
            {
                fill (trackSignal ((int) track), playing);
                lanecasts[track]->setPlayHead (&playHead);
                lanecasts[track]->processBlock (block, midi);
            }

            fill (mixSignal, playing);
            mix->setPlayHead (&playHead);
            mix->processBlock (block, midi);

            if (playing)
                playHead.advance (blockSize);
        }

        void fill (int signal, bool playing)
        {
            block.clear();

            if (playing)
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (channel, i,
                                         TestSignal::sampleAt (playHead.timeInSamples + i, channel + signal));
        }

        /** Blocks of a playing transport; paced, each is due a tenth of its length after the one before. */
        void renderPlaying (int blocks, bool paced)
        {
            using Clock = std::chrono::steady_clock;
            const auto blockDuration = std::chrono::duration_cast<Clock::duration> (
                std::chrono::duration<double> (blockSize / sampleRate / 10.0));
            const auto start = Clock::now();

            // Waiting for a deadline, not a fixed sleep: a loaded machine catches up instead of slowing down.
            for (int index = 0; index < blocks; ++index)
            {
                if (paced)
                    std::this_thread::sleep_until (start + blockDuration * index);

                renderBlock (true);
            }
        }

        void setOffline (bool offline)
        {
            mix->setNonRealtime (offline);

            for (auto& lanecast : lanecasts)
                lanecast->setNonRealtime (offline);
        }

        enum class Pace
        {
            /** On the DAW's own thread, each block due a tenth of its length after the one before. */
            tenTimesRealTime,

            /** As fast as the machine goes, on the message thread: no timer of any plug-in runs between
                the take's first and last block, as when a host renders a short song between two ticks.
            */
            betweenTwoTicks
        };

        /** The DAW renders the take, then blocks of a stopped transport on its own thread while its
            message thread goes on, until the service has one more stems archive attached.
        */
        bool renderTakeUntilStemsAttached (bool offline, Pace pace, const std::function<void()>& onceRendered = {})
        {
            const auto attachedBefore = service->getRequestCount ("/functions/pluginAttachStems");
            std::atomic<bool> rendered { false }, keepPlaying { true };

            const auto renderTake = [&] (bool paced)
            {
                setOffline (offline);
                renderPlaying (takeBlocks, paced);
                setOffline (false);
                rendered = true;
            };

            if (pace == Pace::betweenTwoTicks)
                renderTake (false);

            std::thread audioThread (
                [&]
                {
                    if (! rendered)
                        renderTake (true);

                    while (keepPlaying)
                    {
                        renderBlock (false);
                        juce::Thread::sleep (10);
                    }
                });

            auto calledBack = onceRendered == nullptr;
            const auto attached = MessagePump::runUntil (
                [&]
                {
                    if (rendered && ! calledBack)
                    {
                        calledBack = true;
                        onceRendered();
                    }

                    return rendered && service->getRequestCount ("/functions/pluginAttachStems") > attachedBefore;
                },
                60000);

            keepPlaying = false;
            audioThread.join();
            return attached;
        }

        /** Waits until the mix announced a take other than previousTake and every track has run its
            link tick since, so that each has aimed its engine at that take.
        */
        testing::AssertionResult waitForAnnouncedTake (juce::int64 previousTake = 0)
        {
            const auto& header = link->getView()->header;
            const auto announced = MessagePump::runUntil (
                [&]
                {
                    const auto next = LinkAtomic::load (header.nextCaptureId);
                    return next != 0 && next != previousTake && countSlots ([] (const LinkSlot&) { return true; }) == 3;
                });

            if (! announced)
                return testing::AssertionFailure() << "no take was announced: " << describeSession();

            // A track's tick stamps its slot's heartbeat, then follows the header.
            const auto seen = juce::Time::currentTimeMillis();
            const auto hasTickedSince = [seen] (const LinkSlot& slot)
            { return LinkAtomic::load (slot.heartbeatMs) > seen; };
            const auto followed = MessagePump::runUntil ([&] { return countSlots (hasTickedSince) == 3; });

            if (! followed)
                return testing::AssertionFailure() << "the tracks stopped ticking: " << describeSession();

            return testing::AssertionSuccess();
        }

        /** The service received the bounce as rendered and the stems, each equal to its track. */
        void expectVersionWithStems()
        {
            const auto captures = folders.getProductDataFolder().getChildFile ("Captures");
            ASSERT_TRUE (MessagePump::runUntil (
                [&] { return captures.findChildFiles (juce::File::findDirectories, false, "Stems *").isEmpty(); }))
                << "the take folder was not removed";

            const std::vector<juce::String> expectedCalls {
                "/functions/pluginPresignUpload", "/storage", "/functions/pluginFinalizeUpload",
                "/functions/pluginPresignUpload", "/storage", "/functions/pluginAttachStems"
            };
            EXPECT_EQ (cloudAndStorageCalls(), expectedCalls);

            const auto puts = service->getRequests ("/storage");
            ASSERT_EQ (puts.size(), 2u);
            EXPECT_EQ (puts[0].method, "PUT");
            expectSignal (readWavBody (puts[0].body, "bounce.wav"), mixSignal, "bounce");

            juce::MemoryInputStream zipStream (puts[1].body, false);
            juce::ZipFile zip (zipStream);
            ASSERT_EQ (zip.getNumEntries(), 3) << describeSession();

            for (int track = 0; track < 3; ++track)
            {
                const juce::ZipFile::ZipEntry* entry = nullptr;

                for (int index = 0; index < zip.getNumEntries(); ++index)
                    if (zip.getEntry (index)->filename.endsWith (juce::String ("/") + trackNames[track] + ".wav"))
                        entry = zip.getEntry (index);

                ASSERT_NE (entry, nullptr) << trackNames[track];

                std::unique_ptr<juce::InputStream> stem (zip.createStreamForEntry (*entry));
                juce::MemoryBlock stemBytes;
                stem->readIntoMemoryBlock (stemBytes);
                expectSignal (readWavBody (stemBytes, juce::String (trackNames[track]) + ".wav"), trackSignal (track),
                              trackNames[track]);
            }

            const auto reports = folders.getProductDataFolder().getChildFile ("Reports").findChildFiles (
                juce::File::findDirectories, false);
            ASSERT_EQ (reports.size(), 1);
            EXPECT_TRUE (reports[0].getChildFile ("master.json").existsAsFile());
            EXPECT_EQ (reports[0].findChildFiles (juce::File::findFiles, false, "slot-*.json").size(), 3);
            EXPECT_TRUE (captures.findChildFiles (juce::File::findFiles, false, "*.wav").isEmpty())
                << "the sent bounce stays on disk";
        }

        std::vector<juce::String> cloudAndStorageCalls() const
        {
            std::vector<juce::String> paths;

            for (const auto& request : service->getRequests())
            {
                const auto path = request.getPathWithoutQuery();
                if (path == "/storage" ||
                    (path.startsWith ("/functions/plugin") && ! callsBesideTheUpload.contains (path)))
                    paths.push_back (path);
            }

            return paths;
        }

        /** A recorded signal must match the file frame by frame, within one 24-bit step. */
        static void expectSignal (const juce::AudioBuffer<float>& audio, int signal, const juce::String& what)
        {
            ASSERT_TRUE (TestSignal::matches (audio, 0, (juce::int64) takeBlocks * blockSize, signal)) << what;
        }

        juce::AudioBuffer<float> readWavBody (const juce::MemoryBlock& body, const juce::String& name) const
        {
            const auto file = scratch.getChildFile (name);
            file.replaceWithData (body.getData(), body.getSize());
            return TestSignal::readWav (file);
        }

        /** Calls that the upload's order of calls leaves out. */
        juce::StringArray callsBesideTheUpload { "/functions/pluginAccount", "/functions/pluginUpdateInfo" };

        PrivateSystemFolders folders;
        TemporaryFolder scratch;
        std::shared_ptr<LanecastLink::Shared> link;
        std::unique_ptr<FakeVelmoraService> service;
        PluginHost host;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> lanecasts;
        juce::AudioProcessor* mix = nullptr;
        TestPlayHead playHead;
        juce::AudioBuffer<float> block { 2, blockSize };
    };
} // namespace EndToEnd
