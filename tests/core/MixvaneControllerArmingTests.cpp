/*
 * Drives a MixvaneController through ControllerRig, whose tick moves the rig's clock on by the
 * given milliseconds and lets the controller act, and whose feed hands audio blocks to the capture
 * engine. The tests pin down when the controller arms the engine and announces a capture id in the
 * shared link header, and when it ends an offline export whose host has stopped calling. They also
 * cover when it deletes a stale take folder left by per-track instances, and how it reads and asks
 * again for the account's storage figures from the fake service. The last two tests keep a block
 * waiting inside the engine, on the host's own thread or through a stem's slot stamp, while the
 * controller goes on ticking.
 */
#include "tests/core/ControllerRig.h"
#include "tests/support/HeldCaptureWriters.h"
#include "tests/support/NamedAfterCase.h"

#include <thread>

namespace
{
    // One row of the arming table: the settings in place before a tick, and whether that tick
    // should arm the engine and announce a capture.
    struct ArmingCase
    {
        const char* name;
        bool autoSend;
        bool signedIn;
        const char* artistId;
        const char* projectId;
        // May be empty: NewTrackWithoutId still arms, so only the artist and project ids decide.
        const char* trackId;
        // Set on the controller itself; the Collaborator row shows that approval mode alone keeps
        // it from arming.
        bool forApproval;
        bool armed;
    };

    // Holds no state of its own; each run builds a fresh ControllerRig, so no row sees another's
    // clock, link or service.
    class Arming : public testing::TestWithParam<ArmingCase>
    {
    };
} // namespace

TEST_P (Arming, ConditionsForTheNextExport)
{
    const auto& arming = GetParam();
    ControllerRig rig;
    rig.autoSend = arming.autoSend;

    // An empty AccountSession is what signed out looks like to the controller.
    if (! arming.signedIn)
        rig.session = AccountSession {};

    TrackTarget target;
    target.artistId = arming.artistId;
    target.projectId = arming.projectId;
    target.trackId = arming.trackId;
    target.trackTitle = "Song";
    rig.setTarget (target);
    rig.controller.forApproval = arming.forApproval;

    // A single tick is enough for the decision; arming shows both as a nonzero announced id in the
    // header and as the rig's link flag.
    rig.tick();

    EXPECT_EQ (rig.announcedCaptureId() != 0, arming.armed);
    EXPECT_EQ (rig.link.armed, arming.armed);

    // An offline pass starts a capture only in an armed engine.
    rig.feed (ControllerRig::blockFrames, true, true, 0.5f);
    EXPECT_EQ (rig.engine.getState(), arming.armed ? CaptureEngine::capturing : CaptureEngine::idle);
}

// Each row but NewTrackWithoutId differs from Eligible in exactly one setting, and each of those
// changes alone stops the arming.
INSTANTIATE_TEST_SUITE_P (
    MixvaneController, Arming,
    testing::Values (ArmingCase { "Eligible", true, true, "artist", "project", "track", false, true },
                     ArmingCase { "NewTrackWithoutId", true, true, "artist", "project", "", false, true },
                     ArmingCase { "AutomaticSendingOff", false, true, "artist", "project", "track", false, false },
                     ArmingCase { "SignedOut", true, false, "artist", "project", "track", false, false },
                     ArmingCase { "NoArtist", true, true, "", "project", "track", false, false },
                     ArmingCase { "NoProject", true, true, "artist", "", "track", false, false },
                     ArmingCase { "Collaborator", true, true, "artist", "project", "track", true, false }),
    NamedAfterCase());

// An announcement made on one tick is taken back on the next once autoSend is off, and the engine
// is disarmed with it: an offline block then leaves it idle.
TEST (MixvaneControllerArming, TurningAutomaticSendingOffWithdrawsTheAnnouncement)
{
    ControllerRig rig;
    rig.tick();
    ASSERT_NE (rig.announcedCaptureId(), 0);

    rig.autoSend = false;
    rig.tick();
    EXPECT_EQ (rig.announcedCaptureId(), 0);
    rig.feed (ControllerRig::blockFrames, true, true, 0.5f);
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
}

TEST (MixvaneControllerArming, OnlyThePrimaryInstanceTouchesTheLinkHeader)
{
    // With autoSend off, the rig's controller ticks first and so holds the header as primary while
    // nothing is armed.
    ControllerRig rig;
    rig.autoSend = false;
    rig.tick();

    // A younger instance with its own controller sees the rig's link as primary.
    LanecastLink::MixSide youngerLink (rig.environment);
    CaptureEngine youngerEngine (10.0, rig.environment);
    Uploader youngerUploader (rig.client, rig.pool, rig.environment, [] (auto&&...) { return PutResult {}; });
    SharedTrackTarget youngerTarget;
    youngerTarget.set (rig.controller.getTarget());
    // The younger controller shares the rig's environment, service client, account scope and
    // autoSend setting, but has its own engine, uploader, link and target.
    MixvaneController younger (rig.environment, youngerEngine, youngerUploader, youngerLink, rig.accountScope,
                               rig.autoSend, youngerTarget);
    // With its timer stopped, the younger instance acts only when the test calls timerCallback.
    younger.stopTimer();

    rig.autoSend = true;
    // Although autoSend is now on, the younger instance neither writes an announcement into the
    // header nor arms its own link.
    younger.timerCallback();
    EXPECT_EQ (rig.announcedCaptureId(), 0);
    EXPECT_FALSE (youngerLink.armed);

    // Only the primary's tick announces.
    rig.tick();
    const auto announced = rig.announcedCaptureId();
    EXPECT_NE (announced, 0);

    youngerLink.currentCaptureId = 99;
    // resetTake on the younger instance clears its own link's id (99 goes to 0) but leaves the
    // header's announced id as the primary set it.
    younger.resetTake (false);
    EXPECT_EQ (youngerLink.currentCaptureId, 0);
    EXPECT_EQ (rig.announcedCaptureId(), announced);
}

TEST (MixvaneControllerExportStop, HostThatStopsCallingEndsTheExportAfterOnePointFiveSeconds)
{
    ControllerRig rig;
    // One second of offline audio starts the export; after it, no block is fed at all.
    rig.renderExport (ControllerRig::framesOf (1.0), 0.5f);
    ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    // 1300 + 200 = 1500 ms without a call still counts as exporting; the next 200 ms passes the
    // 1.5 s limit, so the controller stops the engine and marks the take ended in the header.
    rig.tick (1300.0);
    rig.tick (200.0);
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    rig.tick (200.0);
    EXPECT_NE (rig.engine.getState(), CaptureEngine::capturing);
    EXPECT_EQ (LinkAtomic::load (rig.link.getView()->header.takeState), (juce::int32) linkTakeEnded);
    EXPECT_TRUE (rig.waitForEngine (CaptureEngine::finished));
}

TEST (MixvaneControllerExportStop, PlaybackCaptureIsNeverStoppedByTheController)
{
    ControllerRig rig;
    rig.autoSend = false;
    // Armed by hand, since with autoSend off the controller would not arm it.
    rig.engine.arm();
    // The offline flag is false and blocks come at real-time pace, so this capture is playback,
    // not an export.
    rig.feed (ControllerRig::blockFrames, true, false, 0.5f, ControllerRig::realTimeBlockMs);
    ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    // Fifty seconds of ticks without a single block, far past the export limit, must leave a
    // playback capture running; only requestStop ends it.
    for (int tick = 0; tick < 50; ++tick)
        rig.tick (1000.0);

    EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);
    rig.engine.requestStop();
    EXPECT_TRUE (rig.waitForEngine (CaptureEngine::finished));
}

TEST (MixvaneControllerTake, StaleTakeOfPerTrackInstancesIsDeletedAfterTwoSeconds)
{
    ControllerRig rig;
    rig.tick();
    const auto stale = rig.announcedCaptureId();
    ASSERT_NE (stale, 0);

    // A slot file and a recording stem under the announced id stand for per-track instances that
    // started on this take while no capture of this instance followed.
    const auto folder = LanecastLink::getTakeFolder (rig.environment.folders, stale);
    ASSERT_TRUE (folder.getChildFile ("slot-0.wav").create());
    rig.publishStem (0, stale, "Bass", linkSlotRecording, 100, 48000);

    // The stale time counts from this tick, the first after the stem was published: staleTakeMs
    // later the folder is still there, one millisecond more and it is deleted and a fresh nonzero
    // id announced.
    rig.tick();
    rig.tick (MixvaneController::staleTakeMs);
    EXPECT_EQ (rig.announcedCaptureId(), stale);
    EXPECT_TRUE (folder.isDirectory());

    rig.tick (1.0);
    EXPECT_FALSE (folder.exists());
    EXPECT_NE (rig.announcedCaptureId(), stale);
    EXPECT_NE (rig.announcedCaptureId(), 0);
}

TEST (MixvaneControllerTake, CaptureStartingInTheMeantimeStopsTheStaleCheck)
{
    ControllerRig rig;
    rig.tick();
    const auto announced = rig.announcedCaptureId();
    const auto folder = LanecastLink::getTakeFolder (rig.environment.folders, announced);
    ASSERT_TRUE (folder.getChildFile ("slot-0.wav").create());
    rig.publishStem (0, announced, "Bass", linkSlotRecording, 100, 48000);
    rig.tick();

    // Two offline blocks 1000 ms apart start a capture under the announced id, so 2200 ms of
    // ticks, past the two-second stale time, neither delete the folder nor change the id.
    rig.feed (ControllerRig::blockFrames, true, true, 0.5f);
    rig.tick (1000.0);
    rig.feed (ControllerRig::blockFrames, true, true, 0.5f);
    rig.tick (1200.0);

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (rig.link.currentCaptureId, announced);
    EXPECT_EQ (LinkAtomic::load (rig.link.getView()->header.captureId), announced);
}

TEST (MixvaneControllerTake, ExportFinishedBeforeAnyTickKeepsItsStems)
{
    ControllerRig rig;
    // From here on rig.sent collects each send the controller makes, with its stems.
    rig.recordSends();
    // This is the last tick before the export; the next one already sees it finished and its stem
    // done.
    rig.tick();
    const auto announced = rig.announcedCaptureId();
    ASSERT_NE (announced, 0);

    // The whole export, and the stems recorded under the announced id, between two ticks.
    for (juce::int64 done = 0; done < ControllerRig::framesOf (6.0); done += ControllerRig::blockFrames)
        rig.feed (ControllerRig::blockFrames, true, true, 0.5f);

    ASSERT_TRUE (rig.endRender());

    const auto stem = LanecastLink::getSlotFile (rig.environment.folders, announced, 0);
    ASSERT_TRUE (stem.getParentDirectory().createDirectory());
    ASSERT_TRUE (stem.create());
    rig.publishStem (0, announced, "Bass", linkSlotDone, ControllerRig::framesOf (6.0), 48000);

    // Long past the stale-take time: the stems belong to the finished export, not to a stale take.
    rig.tick();
    // staleTakeMs plus exportSettleMs covers both waits, so a stem wrongly taken as stale would be
    // gone by now instead of being in the single send.
    rig.tick (MixvaneController::staleTakeMs + MixvaneController::exportSettleMs);

    EXPECT_TRUE (stem.existsAsFile());
    ASSERT_EQ (rig.sent.size(), 1u);
    ASSERT_TRUE (rig.sent[0].stems.has_value());
    ASSERT_EQ (rig.sent[0].stems->stems.size(), 1u);
    EXPECT_EQ (rig.sent[0].stems->stems[0].wavFile, stem);
}

TEST (MixvaneControllerAccount, StorageFiguresOutOfRangeReadAsMissing)
{
    ControllerRig rig;
    // With accountKnown cleared, the next tick asks the service for the account figures.
    rig.controller.storage.accountKnown = false;
    rig.service.setDefaultReply (
        ControllerRig::accountPath,
        ServiceTest::jsonReply (200, R"({"result":{"bytesUsed":1e300,"storageLimit":-5,"unlimited":false}})"));

    // 1e300 bytes and a limit of -5 are out of range, so once the reply is read both figures are
    // 0.
    rig.tick();
    ASSERT_TRUE (MessagePump::runUntil ([&rig] { return rig.controller.storage.accountKnown; }));

    EXPECT_EQ (rig.controller.storage.bytesUsed, 0);
    EXPECT_EQ (rig.controller.storage.storageLimit, 0);
}

TEST (MixvaneControllerAccount, AnUnlimitedOfAnotherTypeLeavesTheStorageCheckOn)
{
    // An object, a string and a number are each tried in a fresh rig; unlimited starts true so
    // that a reply left unread would show.
    for (const auto* unlimited : { R"({"yes":true})", R"("true")", "1" })
    {
        ControllerRig rig;
        rig.controller.storage.accountKnown = false;
        rig.controller.storage.unlimited = true;
        rig.service.setDefaultReply (ControllerRig::accountPath,
                                     ServiceTest::jsonReply (200, R"({"result":{"tier":"free","bytesUsed":9900000000,)"
                                                                  R"("storageLimit":10000000000,"unlimited":)" +
                                                                      juce::String (unlimited) + "}}"));

        rig.tick();
        ASSERT_TRUE (MessagePump::runUntil ([&rig] { return rig.controller.storage.accountKnown; })) << unlimited;

        // Only a boolean true may turn the storage check off; the other fields of the same reply
        // are still read.
        EXPECT_FALSE (rig.controller.storage.unlimited) << unlimited;
        EXPECT_EQ (rig.controller.storage.bytesUsed, 9'900'000'000) << unlimited;
    }
}

TEST (MixvaneControllerAccount, AnotherAccountsFiguresAreForgottenWhenTheScopeChanges)
{
    ControllerRig rig;
    rig.controller.storage.bytesUsed = 9'900'000'000;
    rig.controller.storage.storageLimit = 10'000'000'000;

    auto bob = rig.session;
    bob.uid = "uid-2";
    bob.refreshToken = "refresh-token-2";
    // Beginning a scope for another uid clears every storage figure at once, with no tick and no
    // request.
    rig.accountScope.begin (bob);

    EXPECT_FALSE (rig.controller.storage.accountKnown);
    EXPECT_FALSE (rig.controller.storage.unlimited);
    EXPECT_EQ (rig.controller.storage.bytesUsed, 0);
    EXPECT_EQ (rig.controller.storage.storageLimit, 0);
}

TEST (MixvaneControllerAccount, FailingServiceIsAskedAgainOnlyAfterThirtySeconds)
{
    ControllerRig rig;
    rig.controller.storage.accountKnown = false;
    rig.service.setDefaultReply (ControllerRig::accountPath,
                                 ServiceTest::jsonReply (503, R"({"error":{"message":"Down"}})"));

    // Ticks once, waits for the given count of account requests, then lets the replies settle
    // before the caller counts.
    const auto answeredRequests = [&rig] (int count)
    {
        rig.tick();
        return rig.service.waitForRequestCount (ControllerRig::accountPath, count, 60000) && rig.settle();
    };

    ASSERT_TRUE (answeredRequests (1));

    // After the 503, ten 2000 ms ticks (20 s) send no new request.
    for (int tick = 0; tick < 10; ++tick)
        rig.tick (2000.0);

    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::accountPath), 1);

    // bytesUsed arrives as a quoted string here and is still read as the number.
    rig.service.setDefaultReply (
        ControllerRig::accountPath,
        ServiceTest::jsonReply (
            200, R"({"result":{"bytesUsed":"9500000000","storageLimit":10000000000,"unlimited":false}})"));
    // This tick passes accountRetryMs since the failure, so the second request goes out and
    // succeeds.
    rig.tick (MixvaneController::accountRetryMs);
    ASSERT_TRUE (MessagePump::runUntil ([&rig] { return rig.controller.storage.accountKnown; }));

    EXPECT_EQ (rig.controller.storage.bytesUsed, 9'500'000'000);
    EXPECT_EQ (rig.controller.storage.storageLimit, 10'000'000'000);
    EXPECT_FALSE (rig.controller.storage.unlimited);

    // Known now: the next request waits for the ten-minute refresh.
    rig.tick (60000.0);
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::accountPath), 2);
    rig.tick (MixvaneController::accountRefreshMs);
    EXPECT_TRUE (rig.service.waitForRequestCount (ControllerRig::accountPath, 3, 60000));
}

TEST (MixvaneControllerTake, TentativeCaptureCountsAsIdle)
{
    ControllerRig rig;
    rig.tick();

    // Playback while armed starts a capture that only the render-speed verdict may confirm.
    rig.feed (ControllerRig::blockFrames, true, false, 0.5f, ControllerRig::realTimeBlockMs);
    ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);
    ASSERT_TRUE (rig.engine.isTentative());

    // Stands for a capture id left in the link; a tentative capture does not keep it, because the
    // controller treats the engine as idle.
    rig.link.currentCaptureId = 5;
    rig.tick();

    EXPECT_EQ (rig.link.currentCaptureId, 0);
    EXPECT_NE (rig.announcedCaptureId(), 0);
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    // Still armed: an offline pass now takes over as a real export.
    rig.feed (ControllerRig::blockFrames, true, true, 0.5f);
    EXPECT_FALSE (rig.engine.isTentative());
    EXPECT_TRUE (rig.engine.wasStartedByExport());
}

namespace
{
    // The host's audio thread, rendering the export until a block finds the FIFO full: it stays in that call
    // until the writer makes room. The clock does not move on this thread.
    class HostAudioThread
    {
    public:
        // Up to 3000 offline blocks at 0.0 ms each, so the rig's clock stays put; the loop checks
        // hostGoesOn only between calls, so a call that waits for room ends it only after it
        // returns.
        explicit HostAudioThread (ControllerRig& rigToFeed)
            : rig (rigToFeed)
            , thread (
                  [this]
                  {
                      for (int block = 0; block < 3000 && ! hostGoesOn.load(); ++block)
                          rig.feed (ControllerRig::blockFrames, true, true, 0.5f, 0.0);
                  })
        {
        }

        // Joining in the destructor keeps the thread from running on after a failed assertion has
        // left the test.
        ~HostAudioThread() { join(); }

        /** The call that waits now is the host's last one. */
        void endAfterThisCall() { hostGoesOn = true; }

        // Pumps messages until the engine says a block waits for FIFO room, giving up after 20000
        // ms.
        bool waitsForRoom()
        {
            return MessagePump::runUntil ([this] { return rig.engine.isWaitingForRoom(); }, 20000);
        }

        /** The call that waited returns; the thread renders nothing more. */
        void join()
        {
            // Set before joining, so the loop ends once the waiting call returns instead of
            // feeding on.
            hostGoesOn = true;

            if (thread.joinable())
                thread.join();
        }

    private:
        ControllerRig& rig;
        // Written by the test thread and read by the feeding thread, hence atomic.
        std::atomic<bool> hostGoesOn { false };
        std::thread thread;
    };
} // namespace

TEST (MixvaneControllerExportStop, AWriterStallLongerThanTheLimitNeverEndsTheExport)
{
    ControllerRig rig;
    // HeldCaptureWriters keeps the capture writers from taking audio until release, so the FIFO
    // fills and the host thread ends up waiting.
    HeldCaptureWriters held;
    rig.renderExport (ControllerRig::framesOf (1.0), 0.5f);
    ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    HostAudioThread host (rig);
    ASSERT_TRUE (host.waitsForRoom());

    // The host is inside our call all this time: its render has not stopped.
    for (int tick = 0; tick < 10; ++tick)
    {
        // Ten default ticks reach 2000 ms, past the 1.5 s limit, yet the export must go on because
        // the host is inside a call, not gone.
        rig.tick();
        ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing) << "ended after " << (tick + 1) * 200 << " ms";
    }

    EXPECT_NE (LinkAtomic::load (rig.link.getView()->header.takeState), (juce::int32) linkTakeEnded);

    // endAfterThisCall comes before release so that the feeding thread leaves its loop as soon as
    // the waiting call returns, and join then waits for that.
    host.endAfterThisCall();
    held.release();
    host.join();
    rig.tick();
    ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    // The host renders on and ends the export itself; the file holds all of it.
    for (int block = 0; block < 20; ++block)
        rig.feed (ControllerRig::blockFrames, true, true, 0.5f);

    // framesFed counts every block from both threads, so equal samples and no dropped audio show
    // nothing was lost during the wait.
    const auto rendered = rig.framesFed;
    ASSERT_TRUE (rig.endRender());
    const auto result = rig.engine.getResult();
    EXPECT_FALSE (result.droppedAudio);
    EXPECT_EQ (result.samples, rendered);
}

// A host calls the plug-ins of its process one after the other: while a stem's audio thread waits for its
// writer, this instance is not called either. Its export ends only once that wait is over and the host
// has then stopped for the whole limit.
TEST (MixvaneControllerExportStop, AStemWaitingForItsWriterHoldsBackTheStop)
{
    ControllerRig rig;
    rig.renderExport (ControllerRig::framesOf (1.0), 0.5f);
    ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);
    // Publishes a recording stem on slot 0 under this export's capture id, so the controller
    // watches that slot's room-wait stamp.
    rig.publishStem (0, rig.link.currentCaptureId, "Drums", linkSlotRecording, 0, (int) ControllerRig::sampleRate);
    auto& slot = rig.link.getView()->slots[0];

    for (int tick = 0; tick < 12; ++tick)
    {
        // As the stem's processor stamps its slot while its engine waits.
        LinkAtomic::store (slot.roomWaitMs, (juce::uint32) rig.environment.clock.currentTimeMillis());
        // Twelve ticks of 200 ms each reach 2400 ms without this instance being fed, yet each
        // fresh stamp holds the stop back.
        rig.tick();
        ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing) << "ended after " << (tick + 1) * 200 << " ms";
    }

    // Counting from the last stamp: 200 + 1300 = 1500 ms still captures, and the next 200 ms ends
    // it.
    rig.tick (1300.0);
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    rig.tick (200.0);
    EXPECT_NE (rig.engine.getState(), CaptureEngine::capturing);
    EXPECT_TRUE (rig.waitForEngine (CaptureEngine::finished));
}
