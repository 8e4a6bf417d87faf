#include "mixvane/core/PluginState.h"
#include "mixvane/service/SessionStore.h"
#include "platform/CredentialStore.h"
#include "platform/Environment.h"
#include "shared/link/LinkFile.h"
#include "tests/ardour/ArdourProcess.h"
#include "tests/ardour/ArdourSessionFile.h"
#include "tests/host/FakeServiceAnswers.h"
#include "tests/support/PrivateSystemFolders.h"
#include "tests/support/SignedInSession.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

/*  Debian's Ardour 7 loads the built bundles and renders through them: its own export of a session with
    Lanecast on three tracks and Mixvane on the master bus, and its bounce of a track through Mixvane.
    Ardour's tools crash or hang now and then whatever plug-ins they carry, so each Ardour step runs
    under a time limit and is retried up to three times; the plug-ins are judged by their files and the
    service's log only.
*/

namespace
{
    constexpr int attempts = 4; // a run and up to three retries
    constexpr int stepTimeoutMs = 120000;
    constexpr int signInTimeoutMs = 60000; // after a crashed Ardour run the Secret Service may stall for a while
    constexpr int sendTimeoutMs = 60000;
    constexpr const char* cloudProjectId = "velmora-test";
    constexpr const char* sessionName = "velmora";

    const juce::File luaTool ("/usr/bin/ardour7-lua");
    const juce::File exportTool ("/usr/bin/ardour7-export");
    const juce::File scannerTool ("/usr/lib/ardour7/ardour-vst3-scanner");

    struct Track
    {
        const char* name;
        int channels;
        juce::int64 startSample;
        juce::int64 lengthSamples;
        int signal;

        /** What the track sends to the master bus at a frame of the timeline, on both of its channels:
            a mono track reaches both sides, its panner bypassed.
        */
        float at (int channel, juce::int64 frame) const
        {
            const auto offset = frame - startSample;
            if (offset < 0 || offset >= lengthSamples)
                return 0.0f;

            return sample (juce::jmin (channel, channels - 1), offset);
        }

        float sample (int channel, juce::int64 offset) const
        {
            // A quarter of full scale, so that three tracks add up without clipping.
            return 0.25f * TestSignal::sampleAt (offset, channel + signal);
        }

        ArdourSessionFile::Region region() const
        {
            return { name, channels, startSample, lengthSamples,
                     [this] (int channel, juce::int64 offset) { return sample (channel, offset); } };
        }
    };

    constexpr juce::int64 sessionLength = 288000; // 6 s at 48 kHz

    const Track mixTracks[] = {
        { "Drums", 2, 24000, 240000, 1 },   // stereo from 0.5 s
        { "Bass", 1, 0, sessionLength, 4 }, // mono from the start
        { "Keys", 2, 48000, 240000, 7 },    // stereo from 1 s
    };

    const Track printTrack { "Print", 2, 0, sessionLength, 10 };

    /** A frame of audio read from a file must match the expected value within one 24-bit step, and sums
        of three tracks within two.
    */
    constexpr float tolerance = 2.0f * TestSignal::step24Bit;

    juce::AudioBuffer<float> readWav (const juce::MemoryBlock& bytes, const juce::File& scratch,
                                      int* bitsPerSample = nullptr)
    {
        scratch.replaceWithData (bytes.getData(), bytes.getSize());
        return TestSignal::readWav (scratch, bitsPerSample);
    }

    /** The first frame of the reference at which the audio starts, within a second; -1 when none fits. */
    int findOffset (const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& reference)
    {
        const auto probe = juce::jmin (256, audio.getNumSamples());

        for (int offset = 0; offset <= 48000 && offset + probe <= reference.getNumSamples(); ++offset)
        {
            auto matches = true;

            for (int channel = 0; channel < 2 && matches; ++channel)
                for (int i = 0; i < probe && matches; ++i)
                    matches = std::abs (audio.getSample (channel, i) - reference.getSample (channel, i + offset)) <=
                              tolerance;

            if (matches)
                return offset;
        }

        return -1;
    }

    /** The link file as a reader outside the DAW sees it, copied without taking part in its locking. */
    std::optional<LinkFile> readLinkFile (const juce::File& linkFolder)
    {
        const auto files = linkFolder.findChildFiles (juce::File::findFiles, false, "*.link");
        juce::MemoryBlock bytes;

        if (files.size() != 1 || ! files[0].loadFileAsData (bytes) || bytes.getSize() != sizeof (LinkFile))
            return std::nullopt;

        LinkFile file;
        std::memcpy (&file, bytes.getData(), sizeof (LinkFile));
        return file;
    }

    class ArdourExport : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (folders.isInEffect());
            ASSERT_TRUE (CredentialStore::system().isPersistent())
                << "needs a Secret Service (scripts/test.sh runs one)";

            for (const auto& tool : { luaTool, exportTool, scannerTool })
                ASSERT_TRUE (tool.existsAsFile())
                    << tool.getFullPathName() << " is missing: scripts/setup.sh installs Ardour";

            FakeVelmoraService::Options options;
            options.port = VELMORA_TEST_SERVICE_PORT;

            service = FakeServiceAnswers::start (options);
            ASSERT_NE (service->getPort(), 0) << "port " << options.port << " is taken";

            sessionStore.saveSession (SignedInSession ("uid-ardour", "Tester", "stored-refresh-token").stored());
            ASSERT_TRUE (sessionStore.loadSession().has_value()) << "the Secret Service did not keep the session";

            ardour.setVariable ("LD_LIBRARY_PATH", "/usr/lib/ardour7");
            ardour.setVariable ("LD_PRELOAD", VELMORA_ARDOUR_EXPORT_HOLD);
            ardour.setVariable ("VELMORA_ARDOUR_GATE", gate.getFullPathName());
            ardour.setVariable ("VELMORA_ARDOUR_HOLD", hold.getFullPathName());
            installBundles();
        }

        void TearDown() override { sessionStore.clearSession(); }

        /** The bundles go where Ardour looks for them, and its scanner lists them in its cache. Ardour's first
            session after a new scan only marks the bundles as updated, so they are scanned, an empty session
            is made and they are scanned again, after which Ardour knows both.
        */
        void installBundles()
        {
            juce::Array<juce::File> installed;

            for (const auto* bundle : { VELMORA_MIXVANE_BUNDLE, VELMORA_LANECAST_BUNDLE })
            {
                // The build names the bundle through its module's folder ("Contents/x86_64-linux/../..").
                const auto source = juce::File (std::filesystem::weakly_canonical (bundle).string());
                installed.add (home.getChildFile (".vst3").getChildFile (source.getFileName()));
                ASSERT_TRUE (source.copyDirectoryTo (installed.getLast())) << source.getFullPathName();
            }

            for (int pass = 0; pass < 2; ++pass)
            {
                for (const auto& bundle : installed)
                    ASSERT_TRUE (runStep ({ scannerTool.getFullPathName(), "-f", bundle.getFullPathName() },
                                          [] (const ArdourProcess::Outcome&) { return juce::String(); }))
                        << "Ardour's scanner never ran cleanly on " << bundle.getFileName();

                if (pass == 0)
                {
                    ASSERT_TRUE (createSession ({}, "first look").isDirectory());
                }
            }
        }

        /** Runs one Ardour step, retried up to three times, until a run is clean and check() finds nothing
            wrong with what it left (an empty text); otherwise a failure that lists every run's problem.
        */
        testing::AssertionResult runStep (const juce::StringArray& arguments,
                                          const std::function<juce::String (const ArdourProcess::Outcome&)>& check,
                                          const std::function<void()>& beforeEachRun = {},
                                          const std::function<bool()>& whileRunning = {})
        {
            juce::String failures;

            for (int attempt = 1; attempt <= attempts; ++attempt)
            {
                if (beforeEachRun != nullptr)
                    beforeEachRun();

                const auto outcome = ardour.run (arguments, stepTimeoutMs, whileRunning);
                auto problem = outcome.isClean() ? check (outcome) : outcome.describe();

                if (outcome.stopped)
                    problem << "\nthe plug-ins were not ready: " << notReadyBecause;

                if (problem.isEmpty())
                    return testing::AssertionSuccess();

                failures << "\nrun " << attempt << " of " << arguments[0] << ": " << problem;

                // Said at once, so that a log shows how often Ardour needs another try.
                std::cout << "Ardour run " << attempt << " of " << attempts << " was not clean, " << problem
                          << std::endl;
            }

            return testing::AssertionFailure() << "no clean Ardour run in " << attempts << " attempts:" << failures;
        }

        /** A new session whose tracks are "name:inputs:plug-in"; the track "Master" stands for the master bus. */
        juce::File createSession (const juce::StringArray& tracks, const juce::String& folderName = "created")
        {
            const auto folder = scratch.getChildFile (folderName);
            auto arguments = juce::StringArray { luaTool.getFullPathName(), script ("create-session.lua"),
                                                 folder.getFullPathName(), sessionName };
            arguments.addArray (tracks);

            const auto created = runStep (
                arguments,
                [&] (const ArdourProcess::Outcome& outcome)
                {
                    const auto saved = outcome.output.contains ("session saved");
                    return saved ? juce::String() : "the session was not saved";
                },
                [&] { folder.deleteRecursively(); });

            EXPECT_TRUE (created);
            return created ? folder : juce::File();
        }

        /** A copy of the created session with its tracks' audio, its range and Mixvane's saved state. */
        juce::File prepareSession (const juce::File& created, const juce::String& folderName,
                                   const std::vector<const Track*>& tracks, bool withPlugIns)
        {
            // Ardour keeps a session's audio under interchange/<the session folder's name>.
            const auto folder = scratch.getChildFile (folderName);
            EXPECT_TRUE (created.copyDirectoryTo (folder));
            EXPECT_TRUE (folder.getChildFile ("interchange")
                             .getChildFile (created.getFileName())
                             .moveFileTo (folder.getChildFile ("interchange").getChildFile (folderName)));

            ArdourSessionFile session (folder, sessionName);
            EXPECT_TRUE (session.isValid());

            for (const auto* track : tracks)
                EXPECT_TRUE (session.addRegion (track->region())) << track->name;

            session.setSessionEnd (sessionLength);

            // A stereo plug-in on a mono track makes Ardour's track stereo from there on, which swaps its
            // mono panner for a stereo one; bypassed, the track reaches the master at unity either way.
            for (const auto* track : tracks)
            {
                if (track->channels == 1)
                {
                    EXPECT_TRUE (session.bypassPanner (track->name));
                }
            }

            if (withPlugIns)
            {
                EXPECT_TRUE (session.setPlugInState ("Velmora Mixvane", mixvaneState()));
            }
            else
            {
                session.removePlugIns ("Velmora Mixvane");
                session.removePlugIns ("Velmora Lanecast");
            }

            EXPECT_TRUE (session.save());
            return folder;
        }

        /** A project saved with automatic sending on and a linked track. */
        static juce::MemoryBlock mixvaneState()
        {
            PluginState state;
            state.target = { "artist-ardour", "project-ardour", "track-ardour", "Ann", "Songs", "Anthem", {} };
            state.autoSend = true;
            state.server = cloudProjectId;

            juce::MemoryBlock blob;
            state.writeTo (blob);
            return blob;
        }

        /** Ardour's export of the session, 24-bit; check() judges the file. */
        testing::AssertionResult exportSession (const juce::File& session, const juce::File& output,
                                                const std::function<juce::String()>& check,
                                                const std::function<void()>& beforeEachRun = {},
                                                const std::function<bool()>& whileRunning = {})
        {
            return runStep (
                { exportTool.getFullPathName(), "-b", "24", "-o", output.getFullPathName(), session.getFullPathName(),
                  sessionName },
                [&] (const ArdourProcess::Outcome&) { return check(); },
                [&]
                {
                    output.deleteFile();
                    if (beforeEachRun != nullptr)
                        beforeEachRun();
                },
                whileRunning);
        }

        /** What the master bus receives from the tracks at a frame of the timeline. */
        static float mixAt (int channel, juce::int64 frame)
        {
            float sum = 0.0f;
            for (const auto& track : mixTracks)
                sum += track.at (channel, frame);

            return sum;
        }

        /** Empty when the audio is the expected signal frame by frame, from the given timeline frame on. */
        static juce::String compare (const juce::AudioBuffer<float>& audio,
                                     const std::function<float (int, juce::int64)>& expected, juce::int64 firstFrame,
                                     const juce::String& what)
        {
            if (audio.getNumChannels() != 2)
                return what + " has " + juce::String (audio.getNumChannels()) + " channels";

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    if (std::abs (audio.getSample (channel, i) - expected (channel, firstFrame + i)) > tolerance)
                        return what + " differs at frame " + juce::String (i) + " of channel " +
                               juce::String (channel) + ": " + juce::String (audio.getSample (channel, i), 8) +
                               " instead of " + juce::String (expected (channel, firstFrame + i), 8);

            return {};
        }

        /** Between runs, nothing of an earlier run stays: neither its captures nor its link file nor its calls. */
        void forgetEarlierRuns()
        {
            folders.getProductDataFolder().deleteRecursively();
            const auto linkFolder = Environment::system().folders.getLinkFolder();
            for (const auto& file : linkFolder.findChildFiles (juce::File::findFiles, false))
                file.deleteFile();

            service->clearRequests();
        }

        juce::String exportLog() const
        {
            return folders.getProductDataFolder().getChildFile ("Export log.txt").loadFileAsString();
        }

        /** Empty when the plug-ins are ready as a person would see them before exporting: Mixvane signed in
            and announcing the next take in the link file, the given number of Lanecast slots claimed and each
            having ticked twice since the take was announced. Otherwise what is missing.
        */
        juce::String whyPlugInsAreNotReady (int expectedSlots)
        {
            if (service->getRequestCount ("/functions/pluginAccount") == 0)
                return "Mixvane never asked for the account, so it did not sign in (the Secret Service " +
                       juce::String (sessionStore.loadSession().has_value() ? "holds" : "lost") +
                       " the session); export log:\n" + exportLog();

            const auto linkFolder = Environment::system().folders.getLinkFolder();
            const auto link = readLinkFile (linkFolder);
            if (! link.has_value())
                return "no single link file of the right size in " + linkFolder.getFullPathName() + ": " +
                       juce::String (linkFolder.getNumberOfChildFiles (juce::File::findFiles)) + " files";

            if (link->header.nextCaptureId == 0)
                return "Mixvane announced no take in the link file";

            int ready = 0;

            for (int index = 0; index < LinkFile::numSlots; ++index)
            {
                const auto& slot = link->slots[index];
                if (slot.ownerId == 0)
                    continue;

                auto& beats = heartbeatsSinceAnnounced[index];
                if (beats.empty() || beats.back() != slot.heartbeatMs)
                    beats.push_back (slot.heartbeatMs);

                if (beats.size() >= 3)
                    ++ready;
            }

            if (ready != expectedSlots)
                return juce::String (ready) + " of " + juce::String (expectedSlots) + " Lanecast slots ready";

            return {};
        }

        /** Drives a run that holds Ardour open: the render starts once the plug-ins are ready and Ardour
            stays open until the service has what the test waits for. A plug-in that never signs in ends
            the run, which then counts as not clean.
        */
        std::function<bool()> gateAndHold (int expectedSlots, const juce::String& lastCall)
        {
            return [this, expectedSlots, lastCall]
            {
                const auto now = juce::Time::getMillisecondCounter();

                if (gate.existsAsFile())
                {
                    notReadyBecause = whyPlugInsAreNotReady (expectedSlots);

                    if (notReadyBecause.isEmpty())
                    {
                        gate.deleteFile();
                        gateOpened = now;
                    }

                    return now - runStarted < (juce::uint32) signInTimeoutMs;
                }

                const auto sendEnded = service->getRequestCount (lastCall) > 0 ||
                                       exportLog().contains ("not sent automatically") ||
                                       now - gateOpened > (juce::uint32) sendTimeoutMs;

                if (hold.existsAsFile() && sendEnded)
                    hold.deleteFile();

                return true;
            };
        }

        void armGateAndHold()
        {
            forgetEarlierRuns();
            heartbeatsSinceAnnounced.clear();
            gate.create();
            hold.create();
            runStarted = juce::Time::getMillisecondCounter();
        }

        static juce::String script (const char* name)
        {
            return juce::File (VELMORA_ARDOUR_SCRIPTS_FOLDER).getChildFile (name).getFullPathName();
        }

        PrivateSystemFolders folders;
        TemporaryFolder scratch;
        juce::File home { scratch.getChildFile ("home") };
        ArdourProcess ardour { home };
        std::unique_ptr<FakeVelmoraService> service;
        SessionStore sessionStore { CredentialStore::system(), cloudProjectId };

        juce::File gate { scratch.getChildFile ("gate") }, hold { scratch.getChildFile ("hold") };
        juce::uint32 runStarted = 0, gateOpened = 0;
        std::map<int, std::vector<juce::int64>> heartbeatsSinceAnnounced;
        juce::String notReadyBecause;
    };
} // namespace

TEST_F (ArdourExport, ExportThroughBothPlugInsEqualsThePlainExportAndReachesTheServiceWithItsStems)
{
    const auto created = createSession ({ "Drums:2:Velmora Lanecast", "Bass:1:Velmora Lanecast",
                                          "Keys:2:Velmora Lanecast", "Master:2:Velmora Mixvane" });
    ASSERT_TRUE (created.isDirectory());

    const std::vector<const Track*> tracks { &mixTracks[0], &mixTracks[1], &mixTracks[2] };
    const auto plain = prepareSession (created, "plain", tracks, false);
    const auto withPlugIns = prepareSession (created, "plugged", tracks, true);
    ASSERT_FALSE (HasFailure());

    // The plain export must be the tracks' sum, or that Ardour run went wrong and is tried again.
    const auto plainFile = scratch.getChildFile ("plain.wav");
    juce::AudioBuffer<float> plainAudio;
    ASSERT_TRUE (exportSession (plain, plainFile,
                                [&]
                                {
                                    int bits = 0;
                                    plainAudio = TestSignal::readWav (plainFile, &bits);
                                    if (bits != 24 || plainAudio.getNumSamples() != sessionLength)
                                        return "the plain export has " + juce::String (plainAudio.getNumSamples()) +
                                               " frames of " + juce::String (bits) + " bits";

                                    return compare (plainAudio, mixAt, 0, "the plain export");
                                }));

    // The export through the plug-ins, with Ardour held open until Mixvane has attached the stems.
    const auto exportFile = scratch.getChildFile ("plugged.wav");
    const auto linkFolder = Environment::system().folders.getLinkFolder();
    ASSERT_TRUE (exportSession (
        withPlugIns, exportFile, [&] { return exportFile.existsAsFile() ? juce::String() : "no export file"; },
        [&] { armGateAndHold(); }, gateAndHold (3, "/functions/pluginAttachStems")));

    const auto log = exportLog();
    const auto calls = [&]
    {
        juce::StringArray paths;
        for (const auto& request : service->getRequests())
            paths.add (request.getPathWithoutQuery());

        return "service calls: " + paths.joinIntoString (" ") + "\nexport log:\n" + log;
    }();

    // (a) The plug-ins changed nothing in the DAW's own export.
    const auto exported = TestSignal::readWav (exportFile);
    ASSERT_EQ (exported.getNumSamples(), plainAudio.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < exported.getNumSamples(); ++i)
            ASSERT_EQ (exported.getSample (channel, i), plainAudio.getSample (channel, i))
                << "frame " << i << ", channel " << channel;

    // (b) The service received the bounce as Ardour exported it, and the three stems.
    const auto puts = service->getRequests ("/storage");
    ASSERT_EQ (puts.size(), 2u) << calls;
    ASSERT_EQ (service->getRequestCount ("/functions/pluginAttachStems"), 1) << calls;

    int bits = 0;
    const auto bounce = readWav (puts[0].body, scratch.getChildFile ("bounce.wav"), &bits);
    EXPECT_EQ (bits, 24);
    // The bounce may begin a few frames into Ardour's export (16 with Debian's Ardour 7.3), so it is
    // compared where it lines up.
    const auto offset = findOffset (bounce, exported);
    ASSERT_GE (offset, 0) << "the bounce does not start like the export; " << calls;
    ASSERT_GE (bounce.getNumSamples() + offset, exported.getNumSamples()) << "the bounce ends early; " << calls;

    // Aligned to the export, the bounce is the mix; anything it holds after the session's end is silence.
    EXPECT_EQ (compare (bounce, mixAt, offset, "the bounce"), juce::String()) << calls;
    EXPECT_EQ (compare (exported, mixAt, 0, "the export"), juce::String());

    juce::MemoryInputStream zipStream (puts[1].body, false);
    juce::ZipFile zip (zipStream);
    ASSERT_EQ (zip.getNumEntries(), 3) << calls;

    for (const auto& track : mixTracks)
    {
        const juce::ZipFile::ZipEntry* entry = nullptr;
        for (int index = 0; index < zip.getNumEntries(); ++index)
            if (zip.getEntry (index)->filename.endsWith (juce::String ("/") + track.name + ".wav"))
                entry = zip.getEntry (index);

        ASSERT_NE (entry, nullptr) << track.name << "; " << calls;

        std::unique_ptr<juce::InputStream> stemStream (zip.createStreamForEntry (*entry));
        juce::MemoryBlock stemBytes;
        stemStream->readIntoMemoryBlock (stemBytes);
        const auto stem = readWav (stemBytes, scratch.getChildFile (juce::String (track.name) + ".wav"));

        EXPECT_EQ (stem.getNumSamples(), bounce.getNumSamples()) << track.name;
        EXPECT_EQ (compare (
                       stem, [&] (int channel, juce::int64 frame) { return track.at (channel, frame); }, offset,
                       juce::String ("the stem of ") + track.name),
                   juce::String());
    }

    // (c) Every instance let go of the link file, so the last one deleted it.
    EXPECT_TRUE (linkFolder.findChildFiles (juce::File::findFiles, false).isEmpty()) << "the link file stays behind";
}

TEST_F (ArdourExport, TrackBounceIsRecognisedByRenderSpeedAndSent)
{
    const auto created = createSession ({ "Print:2:Velmora Mixvane" });
    ASSERT_TRUE (created.isDirectory());

    const auto session = prepareSession (created, "print", { &printTrack }, true);
    ASSERT_FALSE (HasFailure());

    // Ardour's bounce with processing renders in real-time mode, hundreds of times faster than real time.
    ASSERT_TRUE (runStep (
        { luaTool.getFullPathName(), script ("bounce-track.lua"), session.getFullPathName(), sessionName,
          printTrack.name, juce::String (sessionLength), gate.getFullPathName(), hold.getFullPathName() },
        [] (const ArdourProcess::Outcome& outcome)
        { return outcome.output.contains ("bounced") ? juce::String() : "the track was not bounced"; },
        [&] { armGateAndHold(); }, gateAndHold (0, "/functions/pluginFinalizeUpload")));

    const auto log = exportLog();
    EXPECT_TRUE (log.contains ("started by render speed")) << log;

    const auto puts = service->getRequests ("/storage");
    ASSERT_EQ (puts.size(), 1u) << log;

    int bits = 0;
    const auto bounce = readWav (puts[0].body, scratch.getChildFile ("bounce.wav"), &bits);
    EXPECT_EQ (bits, 24);
    ASSERT_EQ (bounce.getNumSamples(), sessionLength) << log;
    EXPECT_EQ (
        compare (
            bounce, [] (int channel, juce::int64 frame) { return printTrack.at (channel, frame); }, 0, "the bounce"),
        juce::String());
}
