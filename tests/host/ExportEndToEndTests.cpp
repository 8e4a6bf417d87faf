/*
 * End-to-end checks that a take rendered through Mixvane and the Lanecast tracks of
 * EndToEndSession reaches the fake Velmora service as a version with its stems. ExportEndToEnd
 * loads the built bundle on the build's fixed service port, with a session saved in the system
 * credential store and a host-wrapped state that links a track and turns automatic sending on.
 * NewTrackExportEndToEnd only swaps in a target with no track id. ManualTakeEndToEnd builds the
 * processor in this process with in-memory credentials, arms it and presses Send itself. Each
 * SetUp starts the service first and sets mix before loadTracks.
 */
#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/core/PluginState.h"
#include "mixvane/service/SessionStore.h"
#include "platform/CredentialStore.h"
#include "tests/host/EndToEndSession.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/SignedInSession.h"

#include <gtest/gtest.h>

namespace
{
    using namespace EndToEnd;

    /** The main road: the built Mixvane bundle on the master, a project reopened with automatic sending
        on and a linked track, a session in the Secret Service, and the build's own service address.
    */
    class ExportEndToEnd : public EndToEndSession
    {
    protected:
        void SetUp() override
        {
            EndToEndSession::SetUp();

            // The session saved below goes into the system credential store, so where that store
            // does not persist the case is skipped rather than failed.
            if (! CredentialStore::system().isPersistent())
                GTEST_SKIP() << "needs the system's credential store (scripts/test.sh runs a Secret Service)";

            FakeVelmoraService::Options options;
            // The built bundle calls this one fixed port, so the service must listen there before
            // the bundle is loaded.
            options.port = VELMORA_TEST_SERVICE_PORT;
            startService (options);

            // Saved under cloudProjectId, the same id the restored state names as its server.
            sessionStore.saveSession (SignedInSession ("uid-e2e", "Tester", "stored-refresh-token").stored());

            mixvane = host.load (juce::File (VELMORA_MIXVANE_BUNDLE), sampleRate, blockSize);
            ASSERT_NE (mixvane, nullptr) << host.getError();
            mix = mixvane.get();
            // The state is restored before the tracks load, so the tracks meet a mix side that
            // already has its target and automatic sending.
            restoreState();
            loadTracks();
        }

        void TearDown() override
        {
            EndToEndSession::TearDown();
            // The plug-in is released after the base teardown, and the message loop runs so its
            // pending work ends before the stored session is cleared for the next case.
            mixvane.reset();
            MessagePump::run (20);
            sessionStore.clearSession();
        }

        // Builds the state the way a reopened project holds it: the plug-in's own blob, base64
        // text in an IComponent child of a VST3PluginState element, then turned into JUCE's binary
        // XML for setStateInformation.
        void restoreState()
        {
            PluginState state;
            state.target = restoredTarget;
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

        /** The saved state's target, as the mix side reads it back now. */
        TrackTarget savedTarget() const
        {
            // Reads the state the bundle would save now, not the one restored at SetUp.
            const auto blob = PluginHost::getSavedComponentState (*mixvane);
            const auto state = PluginState::readFrom (blob.getData(), (int) blob.getSize());
            // An unreadable state gives an empty target, so a later comparison fails instead of
            // dereferencing nothing.
            return state.has_value() ? state->target : TrackTarget {};
        }

        TrackTarget restoredTarget { "artist-e2e", "project-e2e", "track-e2e", "Ann", "Songs", "Anthem", {} };
        SessionStore sessionStore { CredentialStore::system(), cloudProjectId };
        std::unique_ptr<juce::AudioPluginInstance> mixvane;
    };

    /** A project whose linked track does not exist yet: the first upload creates it. */
    class NewTrackExportEndToEnd : public ExportEndToEnd
    {
    protected:
        NewTrackExportEndToEnd()
        {
            // The empty track id is what makes the first finalize a createTrack request.
            restoredTarget = { "artist-e2e", "project-e2e", {}, "Ann", "Songs", "Fresh Song", {} };
        }
    };

    /** A manual take: a Mixvane processor in this process, driven as its capture panel drives it, with
        the Lanecast bundles on the tracks and automatic sending off, so the user sends after review.
    */
    class ManualTakeEndToEnd : public EndToEndSession
    {
    protected:
        void SetUp() override
        {
            EndToEndSession::SetUp();
            startService ({});

            // Points the processor at the fake service's address, wherever startService put it.
            settings = ServiceTest::settingsFor (*service);
            processor = std::make_unique<AudioPluginAudioProcessor> (Environment::system(), settings, credentials);
            processor->prepareToPlay (sampleRate, blockSize);
            mix = processor.get();

            // The id token stays current for an hour, far longer than the case runs.
            processor->session = SignedInSession ("uid-e2e").withIdTokenUntil (juce::Time::currentTimeMillis() +
                                                                               SignedInSession::anHour);

            // What the editor does when the user links a track.
            const TrackTarget target { "artist-e2e", "project-e2e", "track-e2e", "Ann", "Songs", "Anthem", {} };
            processor->setTarget (target);

            loadTracks();
        }

        void TearDown() override
        {
            EndToEndSession::TearDown();
            processor.reset();
            MessagePump::run (20);
        }

        /** The capture panel's Arm in the primary instance: the engine armed and a new take announced. */
        juce::int64 armManualTake()
        {
            processor->engine.arm();

            // Or'ing in 1 keeps a random id from ever being 0.
            const auto captureId = juce::Random::getSystemRandom().nextInt64() | 1;
            // The id is stored in the processor and in the shared header before the take state
            // turns to recording, so the take is announced with its id already in place.
            processor->link.currentCaptureId = captureId;
            LinkAtomic::store (link->getView()->header.captureId, captureId);
            LinkAtomic::exchange (link->getView()->header.takeState, (juce::int32) linkTakeRecording);
            return captureId;
        }

        MemoryCredentialStore credentials;
        ServiceSettings settings;
        std::unique_ptr<AudioPluginAudioProcessor> processor;
    };
} // namespace

TEST_F (ExportEndToEnd, OfflineExportIsSentWithItsStems)
{
    ASSERT_TRUE (waitForAnnouncedTake());
    ASSERT_TRUE (renderTakeUntilStemsAttached (true, Pace::tenTimesRealTime))
        << "the stems were never attached: " << describeSession();
    // Runs this check only after the stems were attached.
    expectVersionWithStems();
}

TEST_F (ExportEndToEnd, ExportFinishedBeforeAnyTickIsSentWithItsStems)
{
    ASSERT_TRUE (waitForAnnouncedTake());
    // This pace ends the render before the plug-in's timer ticks even once, so the send must still
    // find the finished take.
    ASSERT_TRUE (renderTakeUntilStemsAttached (true, Pace::betweenTwoTicks))
        << "the stems were never attached: " << describeSession();
    expectVersionWithStems();
}

TEST_F (NewTrackExportEndToEnd, SecondExportIsANewVersionOfTheTrackTheFirstCreated)
{
    juce::int64 previousTake = 0;

    for (int exportIndex = 0; exportIndex < 2; ++exportIndex)
    {
        ASSERT_TRUE (waitForAnnouncedTake (previousTake)) << exportIndex;
        // Remembering the id announced now lets the next round wait for a different take rather
        // than this one again.
        previousTake = LinkAtomic::load (link->getView()->header.nextCaptureId);
        ASSERT_TRUE (renderTakeUntilStemsAttached (true, Pace::tenTimesRealTime))
            << exportIndex << ": " << describeSession();
    }

    // The fake service's finalize reply carries no track id, so the id compared below is the one
    // the plug-in itself sent with createTrack.
    const auto finalizes = service->getRequests ("/functions/pluginFinalizeUpload");
    ASSERT_EQ (finalizes.size(), 2u) << describeSession();

    const auto first = finalizes[0].getBodyJson()["data"];
    const auto second = finalizes[1].getBodyJson()["data"];
    EXPECT_EQ (first["kind"].toString(), juce::String ("createTrack"));
    EXPECT_EQ (first["trackTitle"].toString(), juce::String ("Fresh Song"));
    EXPECT_EQ (second["kind"].toString(), juce::String ("addVersion"))
        << "a second track of the same title was created";
    EXPECT_EQ (second["trackID"].toString(), first["trackID"].toString());
    EXPECT_EQ (second["trackTitle"].toString(), juce::String ("Fresh Song"));

    // The project saves the created track, so a reopened project sends there too.
    EXPECT_EQ (savedTarget().trackId, first["trackID"].toString());
    // Two attach calls, one for each export.
    EXPECT_EQ (service->getRequestCount ("/functions/pluginAttachStems"), 2);
}

TEST_F (ManualTakeEndToEnd, ArmedPlaybackIsSentWithItsStemsAfterReview)
{
    // Waits until this instance leads the link and three slots are counted.
    ASSERT_TRUE (MessagePump::runUntil (
        [this] { return processor->link.isPrimary() && countSlots ([] (const LinkSlot&) { return true; }) == 3; }))
        << describeSession();

    const auto captureId = armManualTake();
    // Armed means all three slots carry this capture id and report linkSlotArmed.
    const auto tracksArmed = MessagePump::runUntil (
        [&]
        {
            return countSlots (
                       [&] (const LinkSlot& slot) {
                           return LinkAtomic::load (slot.captureId) == captureId &&
                                  LinkAtomic::load (slot.status) == linkSlotArmed;
                       }) == 3;
        });
    ASSERT_TRUE (tracksArmed) << describeSession();

    // The transport stops after the take; the user then reviews it and presses Send.
    const auto attached =
        renderTakeUntilStemsAttached (false, Pace::tenTimesRealTime,
                                      [this]
                                      {
                                          // The send waits until the engine finished and all three
                                          // stems are in, as the review panel would show them.
                                          ASSERT_TRUE (MessagePump::runUntil (
                                              [this]
                                              {
                                                  const auto stems = processor->controller.getStemWaitStatus();
                                                  return processor->engine.getState() == CaptureEngine::finished &&
                                                         ! stems.waiting && stems.finishedNames.size() == 3;
                                              }))
                                              << describeSession();

                                          EXPECT_TRUE (processor->controller.send ("take one", false));
                                      });

    ASSERT_TRUE (attached) << "the stems were never attached: " << describeSession();
    expectVersionWithStems();
}
