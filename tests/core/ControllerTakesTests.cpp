/*
 * Checks the controller's take records and the commands that name a take by id: arm, disarm, stop,
 * send, discard, retry and finish. takeInReview arms through the controller, records one second of
 * real-time playback, and waits for the engine to finish, leaving a take in review. A command
 * aimed at a take in the wrong phase, or at an unknown id, must come back with applied false and
 * leave the engine and bounce as they were. TakeSendable checks that manual and automatic sending
 * apply the same rule.
 */
#include "tests/core/ControllerRig.h"

/** The controller's take records and the commands that name them, without a window. */
class ControllerTakes : public testing::Test
{
protected:
    // With automatic sending off, a tick never sends a finished take on its own; a case that wants
    // it turns it on.
    ControllerTakes() { rig.autoSend = false; }

    /** A take recorded with Arm and finished, in review. */
    juce::int64 takeInReview()
    {
        const auto armed = rig.controller.armTake (0);
        EXPECT_TRUE (armed.applied);

        // 100 blocks of 480 frames are 48,000 frames, one second at 48 kHz, fed at 10 ms each, so
        // the render-speed detector sees real-time playback.
        for (int block = 0; block < 100; ++block)
            rig.feed (ControllerRig::blockFrames, true, false, 0.5f, ControllerRig::realTimeBlockMs);

        // The stopped block ends the capture, and the writer finishes the file.
        rig.feed (ControllerRig::blockFrames, false, false, 0.0f, ControllerRig::realTimeBlockMs);
        EXPECT_TRUE (rig.waitForEngine (CaptureEngine::finished));
        return armed.take;
    }

    ControllerRig rig;
};

TEST_F (ControllerTakes, ATakeKeepsTheAccountAndTrackItWasRecordedFor)
{
    const auto take = takeInReview();
    ASSERT_NE (take, 0);

    // Who is signed in, and which track is linked, afterwards changes nothing of the record.
    rig.session.uid = "uid-2";
    rig.setTarget ({ "artist-2", "project-2", "track-2", "Other", "Other", "Other song", "" });
    const auto record = rig.controller.getTake (take);

    EXPECT_EQ (record.phase, MixvaneTake::review);
    EXPECT_EQ (record.uid, "uid-1");
    EXPECT_EQ (record.target.trackId, "track-1");
    EXPECT_EQ (record.result.file, rig.engine.getResult().file);
    EXPECT_EQ (rig.controller.getEngineTakeId(), take);
}

TEST_F (ControllerTakes, CommandsForAnotherTakeAreRefusedAndChangeNothing)
{
    const auto take = takeInReview();
    const auto bounce = rig.engine.getResult().file;
    // take + 1 is an id no record holds.
    const auto other = take + 1;

    EXPECT_FALSE (rig.controller.discardTake (other).applied);
    EXPECT_FALSE (rig.controller.sendTake (other, "notes").applied);
    EXPECT_FALSE (rig.controller.retryTake (take, 1).applied) << "a take in review has no failed run";
    EXPECT_FALSE (rig.controller.finishTake (take, 1).applied) << "a take in review has no outcome";
    EXPECT_FALSE (rig.controller.armTake (0).applied) << "armed over a finished capture";
    EXPECT_FALSE (rig.controller.disarmTake (take).applied) << "a finished take is not armed";

    EXPECT_EQ (rig.engine.getState(), CaptureEngine::finished);
    EXPECT_TRUE (bounce.existsAsFile());
    EXPECT_EQ (rig.controller.getTake (take).phase, MixvaneTake::review);
}

TEST_F (ControllerTakes, ASendForATakeTheControllerAlreadySentIsRefused)
{
    rig.recordSends();
    const auto take = takeInReview();
    // Turning sending on and ticking sends the finished take automatically, moving it to
    // uploading.
    rig.autoSend = true;
    rig.tick();
    ASSERT_EQ (rig.sent.size(), 1u);

    EXPECT_FALSE (rig.controller.sendTake (take, "again").applied);
    EXPECT_EQ (rig.sent.size(), 1u) << "the take went out twice";
    EXPECT_EQ (rig.controller.getTake (take).phase, MixvaneTake::uploading);
}

TEST_F (ControllerTakes, DiscardEndsTheTakeAndItsBounce)
{
    const auto take = takeInReview();
    const auto bounce = rig.engine.getResult().file;

    ASSERT_TRUE (rig.controller.discardTake (take).applied);

    EXPECT_EQ (rig.controller.getTake (take).phase, MixvaneTake::discarded);
    EXPECT_FALSE (bounce.existsAsFile());
    // Discarding also frees the engine for the next capture.
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
    EXPECT_FALSE (rig.controller.discardTake (take).applied) << "a take is discarded once";
}

TEST_F (ControllerTakes, DisarmIsRefusedOnceTheTakeRecords)
{
    const auto armed = rig.controller.armTake (0);
    ASSERT_TRUE (armed.applied);
    // The first playing block after arming starts the capture.
    rig.feed (ControllerRig::blockFrames, true, false, 0.5f, ControllerRig::realTimeBlockMs);
    ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);

    EXPECT_FALSE (rig.controller.disarmTake (armed.take).applied);
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);
    EXPECT_EQ (rig.controller.getTake (armed.take).phase, MixvaneTake::recording);

    // Stopping is accepted where disarming was refused.
    EXPECT_TRUE (rig.controller.stopTake (armed.take, false).applied);
}

//==============================================================================
namespace
{
    struct SendableCase
    {
        const char* name;
        bool signedIn;
        bool linked;
        const char* takeUid;
        bool sendable;
    };

    class TakeSendable : public testing::TestWithParam<SendableCase>
    {
    };

    std::string sendableName (const testing::TestParamInfo<SendableCase>& info)
    {
        return info.param.name;
    }
} // namespace

TEST_P (TakeSendable, ManualAndAutomaticFollowOneRule)
{
    const auto& row = GetParam();
    ControllerRig rig;

    // A default AccountSession is signed out.
    if (! row.signedIn)
        rig.session = AccountSession {};

    if (! row.linked)
        rig.setTarget (TrackTarget {});

    MixvaneTake take;
    // The rig is signed in as "uid-1", so any other uid marks a take from another account.
    take.uid = row.takeUid;

    // An empty reason from whyNotSendable must match the automatic check.
    EXPECT_EQ (rig.controller.whyNotSendable (take).isEmpty(), row.sendable);
    EXPECT_EQ (rig.controller.isAutomaticSendAllowed (take), row.sendable);
}

// Only a take from the signed-in account with a linked track is sendable.
INSTANTIATE_TEST_SUITE_P (Rows, TakeSendable,
                          testing::Values (SendableCase { "SameAccountLinked", true, true, "uid-1", true },
                                           SendableCase { "SignedOut", false, true, "uid-1", false },
                                           SendableCase { "NoTrack", true, false, "uid-1", false },
                                           SendableCase { "AnotherAccount", true, true, "uid-2", false }),
                          sendableName);
