#include "mixvane/core/PluginState.h"
#include "mixvane/service/SessionStore.h"
#include "platform/CredentialStore.h"
#include "platform/Environment.h"
#include "shared/link/LanecastLinkShared.h"
#include "shared/link/LinkAtomic.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PluginHost.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int exportBlocks = 600; // 6.4 s: long enough to be sent
    constexpr const char* cloudProjectId = "velmora-test";

    // Each track, and the mix, carries its own known signal.
    constexpr int mixSignal = 6;
    int trackSignal (int track) { return track * 2; }

    const char* const trackNames[] = { "Drums", "Bass", "Keys" };

    /** What the fake service answers; presigned addresses point back at its own storage path. */
    FakeVelmoraService::Reply answer (const juce::String& baseUrl, const FakeVelmoraService::Request& request)
    {
        FakeVelmoraService::Reply reply;
        const auto path = request.getPathWithoutQuery();

        if (path == "/v1/token")
            reply.body = R"({"id_token":"e2e-id-token","refresh_token":"e2e-refresh-token","expires_in":"3600"})";
        else if (path == "/functions/pluginAccount")
            reply.body = R"({"result":{"tier":"pro","bytesUsed":1000,"storageLimit":100000000000,"unlimited":false}})";
        else if (path == "/functions/pluginPresignUpload")
            reply.body = R"({"result":{"uploadURL":")" + baseUrl + "/storage?key=" + request.getBodyJson()["data"]["path"].toString() + R"(","requiredHeaders":{}}})";
        else if (path == "/functions/pluginFinalizeUpload")
            reply.body = R"({"result":{"versionNumber":3,"pending":false}})";
        else if (path == "/storage")
            reply.body = {};
        else
            reply.body = R"({"result":{}})";

        return reply;
    }

    /** The main road in a real host process: a Mixvane instance on the master and three Lanecast
        instances on tracks, each plug-in from its own bundle so that the two modules meet in the link
        file, a restored state with automatic sending, a stored session and the fake service.
    */
    class ExportEndToEnd : public testing::Test
    {
    protected:
        void SetUp() override
        {
            setenv ("XDG_DATA_HOME", dataHome.getFolder().getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_RUNTIME_DIR", runtime.getFolder().getFullPathName().toRawUTF8(), 1);

            link = LanecastLink::Shared::get (Environment::system());
            ASSERT_NE (link->getView(), nullptr);

            if (! CredentialStore::system().isPersistent())
                GTEST_SKIP() << "needs a Secret Service (scripts/test.sh runs one)";

            FakeVelmoraService::Options options;
            options.port = VELMORA_TEST_SERVICE_PORT;
            // The plug-ins of this build call one fixed port; another program may hold it for a moment.
            for (int attempt = 0; attempt < 100 && (service == nullptr || service->getPort() == 0); ++attempt)
            {
                if (service != nullptr)
                    juce::Thread::sleep (100);

                service = std::make_unique<FakeVelmoraService> (options);
            }

            ASSERT_NE (service->getPort(), 0) << "port " << VELMORA_TEST_SERVICE_PORT << " is taken";

            for (const auto* path : { "/v1/token", "/storage", "/functions/pluginAccount", "/functions/pluginPresignUpload",
                                      "/functions/pluginFinalizeUpload", "/functions/pluginAttachStems", "/functions/pluginDiscardUpload",
                                      "/functions/pluginReportBlocked", "/functions/pluginUpdateInfo" })
                service->setHandler (path, [base = service->getBaseUrl()] (const FakeVelmoraService::Request& request)
                                     { return answer (base, request); });

            AccountSession session;
            session.uid = "uid-e2e";
            session.userName = "Tester";
            session.refreshToken = "stored-refresh-token";
            sessionStore.saveSession (session);

            mixvane = host.load (juce::File (VELMORA_MIXVANE_BUNDLE), sampleRate, blockSize);
            ASSERT_NE (mixvane, nullptr) << host.getError();
            restoreMixvaneState();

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

        void TearDown() override
        {
            lanecasts.clear();
            mixvane.reset();
            MessagePump::run (20);
            sessionStore.clearSession();
        }

        void restoreMixvaneState()
        {
            PluginState state;
            state.target = { "artist-e2e", "project-e2e", "track-e2e", "Ann", "Songs", "Anthem", {} };
            state.autoSend = true;
            state.server = cloudProjectId;

            juce::MemoryBlock blob;
            state.writeTo (blob);

            // A hosted VST3 plug-in's state travels inside the host's own container, as in a saved project.
            juce::XmlElement hostState ("VST3PluginState");
            hostState.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());
            juce::MemoryBlock hostBlob;
            juce::AudioProcessor::copyXmlToBinary (hostState, hostBlob);
            mixvane->setStateInformation (hostBlob.getData(), (int) hostBlob.getSize());
        }

        /** Ready when the mix side announced the next capture and every track owns a slot. */
        bool linkIsReady() const
        {
            const auto* view = link->getView();

            if (view == nullptr || LinkAtomic::load (view->header.nextCaptureId) == 0)
                return false;

            int ownedSlots = 0;
            for (const auto& slot : view->slots)
                if (LinkAtomic::load (slot.ownerId) != 0)
                    ++ownedSlots;

            return ownedSlots == 3;
        }

        std::string describeLink() const
        {
            const auto* view = link->getView();

            if (view == nullptr)
                return "no link file";

            int ownedSlots = 0;
            for (const auto& slot : view->slots)
                if (LinkAtomic::load (slot.ownerId) != 0)
                    ++ownedSlots;

            juce::StringArray calls;
            for (const auto& request : service->getRequests())
                calls.add (request.getPathWithoutQuery());

            juce::StringArray files;
            for (const auto& file : dataHome.getFolder().findChildFiles (juce::File::findFilesAndDirectories, true))
                files.add (file.getRelativePathFrom (dataHome.getFolder()));

            juce::StringArray statuses;
            for (const auto& slot : view->slots)
                if (LinkAtomic::load (slot.ownerId) != 0)
                    statuses.add (juce::String (LinkAtomic::load (slot.status)) + "/" + juce::String (LinkAtomic::load (slot.captureId)));

            return "files: " + files.joinIntoString (", ").toStdString() + "; slots " + statuses.joinIntoString (" ").toStdString() + "; capture id " + std::to_string (LinkAtomic::load (view->header.captureId)) + ", take state " + std::to_string (LinkAtomic::load (view->header.takeState)) + "; " + "next capture id " + std::to_string (LinkAtomic::load (view->header.nextCaptureId)) + ", " + std::to_string (ownedSlots) + " slots owned, service calls: " + calls.joinIntoString (" ").toStdString() + " LOG: " + dataHome.getChildFile ("Velmora Mixvane/Export log.txt").loadFileAsString().toStdString();
        }

        /** One block of the whole session: every track through its Lanecast, the mix through Mixvane. */
        void renderBlock (bool playing)
        {
            playHead.isPlaying = playing;
            juce::MidiBuffer midi;

            for (size_t track = 0; track < lanecasts.size(); ++track)
            {
                fill (block, trackSignal ((int) track), playing);
                lanecasts[track]->setPlayHead (&playHead);
                lanecasts[track]->processBlock (block, midi);
            }

            fill (block, mixSignal, playing);
            mixvane->setPlayHead (&playHead);
            mixvane->processBlock (block, midi);

            if (playing)
                playHead.advance (blockSize);
        }

        void fill (juce::AudioBuffer<float>& buffer, int signal, bool playing) const
        {
            buffer.clear();

            if (playing)
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, TestSignal::sampleAt (playHead.timeInSamples + i, channel + signal));
        }

        void setOffline (bool offline)
        {
            mixvane->setNonRealtime (offline);
            for (auto& lanecast : lanecasts)
                lanecast->setNonRealtime (offline);
        }

        std::vector<juce::String> cloudAndStorageCalls() const
        {
            std::vector<juce::String> paths;

            for (const auto& request : service->getRequests())
            {
                const auto path = request.getPathWithoutQuery();
                if (path == "/storage" || path.startsWith ("/functions/plugin") && path != "/functions/pluginAccount" && path != "/functions/pluginUpdateInfo")
                    paths.push_back (path);
            }

            return paths;
        }

        /** The audio of a recorded signal must match a file, frame by frame, within one 24-bit step. */
        static void expectSignal (const juce::AudioBuffer<float>& audio, int signal, juce::int64 frames, const juce::String& what)
        {
            ASSERT_EQ (audio.getNumChannels(), 2) << what;
            ASSERT_EQ (audio.getNumSamples(), frames) << what;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_NEAR (audio.getSample (channel, i), TestSignal::sampleAt (i, channel + signal), TestSignal::step24Bit)
                        << what << ", frame " << i << ", channel " << channel;
        }

        juce::AudioBuffer<float> readWavBody (const juce::MemoryBlock& body, const juce::String& name) const
        {
            const auto file = scratch.getChildFile (name);
            file.replaceWithData (body.getData(), body.getSize());
            return TestSignal::readWav (file);
        }

        TemporaryFolder dataHome, runtime, scratch;
        SessionStore sessionStore { CredentialStore::system(), cloudProjectId };
        std::unique_ptr<FakeVelmoraService> service;
        PluginHost host;
        std::unique_ptr<juce::AudioPluginInstance> mixvane;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> lanecasts;
        std::shared_ptr<LanecastLink::Shared> link;
        TestPlayHead playHead;
        juce::AudioBuffer<float> block { 2, blockSize };
    };
} // namespace

TEST_F (ExportEndToEnd, OfflineExportIsSentWithItsStems)
{
    ASSERT_TRUE (MessagePump::runUntil ([this]
                                        { return linkIsReady(); },
                                        20000))
        << "the plug-ins never met in the link file: " << describeLink();
    MessagePump::run (1000); // the tracks aim their engines at the announced take

    // The DAW renders on its own thread while its message thread goes on: an offline export at
    // about ten times real time, then real-time blocks of a stopped transport.
    std::atomic<bool> exportDone { false }, keepPlaying { true };
    std::thread audioThread ([&]
                             {
        setOffline (true);
        for (int index = 0; index < exportBlocks; ++index)
        {
            renderBlock (true);
            juce::Thread::sleep (1);
        }
        setOffline (false);
        exportDone = true;

        while (keepPlaying)
        {
            renderBlock (false);
            juce::Thread::sleep (10);
        } });

    const auto exportEnded = MessagePump::runUntil ([&]
                                                    { return exportDone && service->getRequestCount ("/functions/pluginAttachStems") > 0; },
                                                    60000);
    keepPlaying = false;
    audioThread.join();

    ASSERT_TRUE (exportEnded) << "the stems were never attached: " << describeLink();

    const auto captures = dataHome.getChildFile ("Velmora Mixvane/Captures");
    ASSERT_TRUE (MessagePump::runUntil ([&]
                                        { return captures.findChildFiles (juce::File::findDirectories, false, "Stems *").isEmpty(); },
                                        10000))
        << "the take folder was not removed";

    const std::vector<juce::String> expectedCalls {
        "/functions/pluginPresignUpload", "/storage", "/functions/pluginFinalizeUpload",
        "/functions/pluginPresignUpload", "/storage", "/functions/pluginAttachStems"
    };
    EXPECT_EQ (cloudAndStorageCalls(), expectedCalls);

    const auto puts = service->getRequests ("/storage");
    ASSERT_EQ (puts.size(), 2u);
    EXPECT_EQ (puts[0].method, "PUT");
    expectSignal (readWavBody (puts[0].body, "bounce.wav"), mixSignal, (juce::int64) exportBlocks * blockSize, "bounce");

    juce::MemoryInputStream zipStream (puts[1].body, false);
    juce::ZipFile zip (zipStream);
    ASSERT_EQ (zip.getNumEntries(), 3) << describeLink();

    for (int track = 0; track < 3; ++track)
    {
        const auto* entry = zip.getEntry (juce::String ("Anthem v3 stems/") + trackNames[track] + ".wav");

        if (entry == nullptr)
            for (int index = 0; index < zip.getNumEntries(); ++index)
                if (zip.getEntry (index)->filename.endsWith (juce::String ("/") + trackNames[track] + ".wav"))
                    entry = zip.getEntry (index);

        ASSERT_NE (entry, nullptr) << trackNames[track];

        std::unique_ptr<juce::InputStream> stem (zip.createStreamForEntry (*entry));
        juce::MemoryBlock stemBytes;
        stem->readIntoMemoryBlock (stemBytes);
        expectSignal (readWavBody (stemBytes, juce::String (trackNames[track]) + ".wav"), trackSignal (track),
                      (juce::int64) exportBlocks * blockSize, trackNames[track]);
    }

    const auto reports = dataHome.getChildFile ("Velmora Mixvane/Reports").findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].getChildFile ("master.json").existsAsFile());
    EXPECT_EQ (reports[0].findChildFiles (juce::File::findFiles, false, "slot-*.json").size(), 3);
    EXPECT_TRUE (captures.findChildFiles (juce::File::findFiles, false, "*.wav").isEmpty()) << "the sent bounce stays on disk";
}
