/*
 * Checks the capture panel's state machine and the texts it shows. The rig's engine is forced into
 * states through `CaptureEngineProbe`, and an upload can be held in flight to keep the uploader
 * busy. Each test opens a panel, sets up the engine and the uploader, calls `poll` and reads the
 * state, title or hint. A busy uploader outranks every engine state. Blocked-reason hints are
 * timed on the rig's own clock, and the review tests cover the stems save, leaving review
 * mid-save, teardown, preview reloads and `master.json`. The last two tests pin the number and
 * percentage formats.
 */
#include "mixvane/ui/CaptureTexts.h"
#include "mixvane/ui/ResultView.h"
#include "tests/support/HeldCaptureWriters.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/ui/CapturePanelRig.h"
#include "tests/ui/ReviewViewProbe.h"
#include "tests/support/CaptureEngineProbe.h"

using State = Model::MixvaneState;

namespace
{
    /** Starts an upload whose presign answer is held until the service stops, so the uploader stays busy
        for the whole test.
    */
    void startHeldUpload (CapturePanelRig& rig)
    {
        // The presign reply shares a `Hold`, so it is not sent until the hold is released or the
        // service stops.
        auto reply = ServiceTest::jsonReply (200, R"({"result":{}})");
        reply.hold = std::make_shared<FakeVelmoraService::Hold>();
        rig.service.setDefaultReply ("/functions/pluginPresignUpload", reply);

        Uploader::Request request;
        request.file = rig.environment.folders.getCapturesFolder().getChildFile ("earlier.wav");
        // A small file in the captures folder gives the uploader something to send. Its content
        // only needs to exist.
        request.file.replaceWithText ("RIFF");
        request.target = { "a1", "p1", "t1", "Artist", "Project", "Song", "" };
        // An automatic upload, the kind the controller starts without the panel, so a busy
        // uploader is seen from the panel's side only.
        request.automatic = true;
        rig.processor->uploader.start (request);
    }

    // The idle hint is compared in several tests to show a temporary text has given way.
    const juce::String idleHint =
        "Put Velmora Mixvane last on your master or print track, press Arm, then bounce as usual.";
} // namespace

//==============================================================================
struct StartingStateCase
{
    const char* name;
    // Kept as an int because the probe sets it directly and the cases mix engine enum values.
    int engineState;
    // The tentative flag marks a capture the engine is still measuring. A capturing engine with it
    // set opens as idle, not recording.
    bool tentative;
    State expected;
};

class CapturePanelStartingState : public testing::TestWithParam<StartingStateCase>
{
};

TEST_P (CapturePanelStartingState, FollowsTheEngineWhenTheUploaderIsIdle)
{
    CapturePanelRig rig;
    CaptureEngineProbe::setState (rig.engine(), GetParam().engineState);
    CaptureEngineProbe::setTentative (rig.engine(), GetParam().tentative);

    EXPECT_EQ (rig.openPanel().getState(), GetParam().expected);

    // The probe overrode the engine's state, so it is put back to idle and not tentative before
    // the rig is destroyed.
    CaptureEngineProbe::setState (rig.engine(), CaptureEngine::idle);
    CaptureEngineProbe::setTentative (rig.engine(), false);
}

INSTANTIATE_TEST_SUITE_P (
    Engine, CapturePanelStartingState,
    testing::Values (StartingStateCase { "Idle", CaptureEngine::idle, false, State::idle },
                     StartingStateCase { "Armed", CaptureEngine::armed, false, State::armed },
                     StartingStateCase { "Capturing", CaptureEngine::capturing, false, State::recording },
                     StartingStateCase { "MeasuringExport", CaptureEngine::capturing, true, State::idle },
                     StartingStateCase { "Stopping", CaptureEngine::stopping, false, State::recording },
                     StartingStateCase { "Finished", CaptureEngine::finished, false, State::review },
                     StartingStateCase { "Failed", CaptureEngine::failed, false, State::idle }),
    NamedAfterCase());

TEST (CapturePanelStartingState, ABusyUploaderShowsTheUpload)
{
    CapturePanelRig rig;
    // The held upload keeps the uploader busy, so the armed engine set next is outranked.
    startHeldUpload (rig);
    CaptureEngineProbe::setState (rig.engine(), CaptureEngine::armed);

    EXPECT_EQ (rig.openPanel().getState(), State::uploading);
    CaptureEngineProbe::setState (rig.engine(), CaptureEngine::idle);
}

//==============================================================================
struct PollCase
{
    const char* name;
    State from;
    int engineState;
    bool uploaderBusy;
    State expected;
};

class CapturePanelPoll : public testing::TestWithParam<PollCase>
{
};

TEST_P (CapturePanelPoll, MovesOnWithTheEngineAndTheUploader)
{
    const auto& param = GetParam();
    CapturePanelRig rig;
    auto& panel = rig.openPanel();
    // The panel is forced into the starting state before the uploader and engine are set, so only
    // this one poll decides the move.
    panel.setState (param.from);

    if (param.uploaderBusy)
        startHeldUpload (rig);

    CaptureEngineProbe::setState (rig.engine(), param.engineState);
    panel.poll();

    EXPECT_EQ (panel.getState(), param.expected);
    CaptureEngineProbe::setState (rig.engine(), CaptureEngine::idle);
}

// Rules the table pins: a busy uploader leads to uploading from every state. A capturing engine
// leads to recording and a finished one to review, even from done or idle. An idle engine with a
// free uploader returns armed, recording and review to idle, but failed stays failed until a
// retry.
INSTANTIATE_TEST_SUITE_P (
    States, CapturePanelPoll,
    testing::Values (
        PollCase { "ArmedCapturing", State::armed, CaptureEngine::capturing, false, State::recording },
        PollCase { "ArmedStillArmed", State::armed, CaptureEngine::armed, false, State::armed },
        PollCase { "ArmedCaptureBeganAndEndedBetweenPolls", State::armed, CaptureEngine::finished, false,
                   State::review },
        PollCase { "ArmedEngineIdle", State::armed, CaptureEngine::idle, false, State::idle },
        PollCase { "ArmedSentByTheController", State::armed, CaptureEngine::idle, true, State::uploading },
        PollCase { "RecordingStillCapturing", State::recording, CaptureEngine::capturing, false, State::recording },
        PollCase { "RecordingStopping", State::recording, CaptureEngine::stopping, false, State::recording },
        PollCase { "RecordingFinished", State::recording, CaptureEngine::finished, false, State::review },
        PollCase { "RecordingSentByTheController", State::recording, CaptureEngine::idle, true, State::uploading },
        PollCase { "RecordingEngineIdle", State::recording, CaptureEngine::idle, false, State::idle },
        PollCase { "IdleUploaderBusy", State::idle, CaptureEngine::idle, true, State::uploading },
        PollCase { "IdleCapturing", State::idle, CaptureEngine::capturing, false, State::recording },
        PollCase { "IdleFinished", State::idle, CaptureEngine::finished, false, State::review },
        PollCase { "ReviewStillFinished", State::review, CaptureEngine::finished, false, State::review },
        PollCase { "ReviewSentByTheController", State::review, CaptureEngine::idle, true, State::uploading },
        PollCase { "ReviewCaptureDiscardedByTheController", State::review, CaptureEngine::idle, false, State::idle },
        PollCase { "DoneNewExport", State::done, CaptureEngine::capturing, false, State::recording },
        PollCase { "DoneRetryStarted", State::done, CaptureEngine::idle, true, State::uploading },
        PollCase { "FailedRetryStarted", State::failed, CaptureEngine::idle, true, State::uploading },
        PollCase { "FailedStaysWithoutARetry", State::failed, CaptureEngine::idle, false, State::failed }),
    NamedAfterCase());

TEST (CapturePanelPoll, FailedStatePollsLikeTheDoneState)
{
    CapturePanelRig rig;
    auto& panel = rig.openPanel();

    panel.setState (State::done);
    // The interval is read in done and then in failed, so the two must match and must be more than
    // zero for polling to go on.
    const auto donePoll = panel.getPollInterval();
    panel.setState (State::failed);

    EXPECT_GT (donePoll, 0);
    EXPECT_EQ (panel.getPollInterval(), donePoll);
}

TEST (CapturePanelPoll, AFailedCaptureKeepsItsTextsUntilTheUserActs)
{
    CapturePanelRig rig;
    auto& panel = rig.openPanel();
    panel.toggleArm();
    ASSERT_EQ (panel.getState(), State::armed);

    CaptureEngineProbe::setState (rig.engine(), CaptureEngine::failed);
    // A failed engine sends the panel to idle with the failure title. The poll also puts the
    // engine back to idle.
    panel.poll();

    ASSERT_EQ (panel.getState(), State::idle);
    EXPECT_EQ (panel.getTitle(), "The bounce couldn't be saved");
    EXPECT_EQ (rig.engine().getState(), CaptureEngine::idle);

    // Idle polls and a refreshed track list leave them; the next Arm is the user acting.
    for (int i = 0; i < 5; ++i)
        panel.poll();

    // Version 3 would change the idle title if texts were refreshed, yet the failure title stays.
    panel.setTarget ({ "a1", "p1", "t1", "Artist", "Project", "Song", "" }, 3, 0);
    EXPECT_EQ (panel.getTitle(), "The bounce couldn't be saved");

    // Arming and disarming count as the user acting, so both clear the failure texts. Afterwards
    // the title uses the version set above.
    panel.toggleArm();
    panel.toggleArm();
    EXPECT_EQ (panel.getTitle(), "Tap to bounce v3");
    EXPECT_EQ (panel.getHint(), idleHint);
}

//==============================================================================
TEST (CapturePanelHints, ABlockedReasonReplacesTheIdleHintForSixtySeconds)
{
    CapturePanelRig rig;
    auto& panel = rig.openPanel();
    auto& controller = rig.processor->controller;

    // Every blocked reason is tried in turn. Each `setBlockedReason` starts a new display period
    // on the rig clock, which has already moved past the last one.
    for (const auto reason : { blockedSilent, blockedTooShort, blockedStemExport, blockedStorage, blockedForApproval,
                               blockedUploadFailed, blockedAnotherInstance })
    {
        controller.setBlockedReason (reason);
        panel.poll();
        EXPECT_EQ (panel.getHint(), controller.blockedReasonText()) << reason;

        // One millisecond before `blockedReasonMs` the reason is still shown; at exactly
        // `blockedReasonMs` the idle hint returns.
        rig.environment.clock.advance (CaptureReview::blockedReasonMs - 1);
        panel.poll();
        EXPECT_EQ (panel.getHint(), controller.blockedReasonText()) << reason;

        rig.environment.clock.advance (1);
        panel.poll();
        EXPECT_EQ (panel.getHint(), idleHint) << reason;
    }
}

TEST (CapturePanelHints, ReviewShowsOnlyTheReasonsAboutThisBounce)
{
    CapturePanelRig rig;
    auto& panel = rig.openPanel();
    panel.toggleArm();
    // Recording 48000 frames at 0.5 gives a finished take that review can show.
    ASSERT_TRUE (rig.recordArmedTake (48000, 0.5f));
    panel.poll();
    ASSERT_EQ (panel.getState(), State::review);

    auto& controller = rig.processor->controller;

    for (const auto reason : { blockedSilent, blockedTooShort, blockedStemExport, blockedStorage, blockedForApproval,
                               blockedUploadFailed, blockedAnotherInstance })
    {
        controller.setBlockedReason (reason);
        panel.poll();
        // Only silence, storage, approval and another-instance reasons concern the bounce in
        // review. Too-short, stem-export and upload-failed reasons leave the review hint empty.
        const auto shown = reason == blockedSilent || reason == blockedStorage || reason == blockedForApproval ||
                           reason == blockedAnotherInstance;
        EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getHint(),
                   shown ? controller.blockedReasonText() : juce::String())
            << reason;

        // After a full `blockedReasonMs` even the shown reasons clear from the review hint.
        rig.environment.clock.advance (CaptureReview::blockedReasonMs);
        panel.poll();
        EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getHint(), juce::String()) << reason;
    }
}

//==============================================================================
struct LostAudioReviewCase
{
    const char* name;
    // For example, 12 s fed with writers held overflows the 10 s FIFO by 2 s, reported as "2.0 s
    // of the bounce".
    double bounceSeconds; // beyond the 10 s FIFO, a held writer loses the rest
    // Samples the stem reports as dropped. 24000 at 48 kHz is reported as 0.5 s.
    juce::uint32 stemDroppedSamples;
    bool heldBackFromAutomaticSending;
    const char* hint;
};

class CapturePanelLostAudio : public testing::TestWithParam<LostAudioReviewCase>
{
};

TEST_P (CapturePanelLostAudio, TheReviewSaysHowMuchAudioWasLostAndWhere)
{
    const auto& lost = GetParam();
    CapturePanelRig rig;
    auto& panel = rig.openPanel();
    rig.linkTrack (panel, 2);
    panel.toggleArm();
    ASSERT_NE (rig.processor->link.currentCaptureId, 0);
    // The stem is ten blocks long and carries the case's dropped-sample count into review.
    rig.addFinishedStem (0, "Drums", CapturePanelRig::blockFrames * 10, lost.stemDroppedSamples);

    {
        // While `held` is in scope the engine's writers are held, so audio piles up in the FIFO.
        // Leaving the block releases them.
        HeldCaptureWriters held (rig.engine().getWriterLimit());

        for (juce::int64 done = 0; done < (juce::int64) (lost.bounceSeconds * CapturePanelRig::sampleRate);
             done += CapturePanelRig::blockFrames)
            rig.feed (CapturePanelRig::blockFrames, true, 0.5f);
    }

    // A block fed with `false` and level zero after release lets the engine finish the take.
    rig.feed (CapturePanelRig::blockFrames, false, 0.0f);
    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.engine().getState() == CaptureEngine::finished; }));

    // The lost-audio reason only decides automatic sending. The review hint and the Send button
    // are expected to stay the same either way.
    if (lost.heldBackFromAutomaticSending)
        rig.processor->controller.setBlockedReason (blockedLostAudio);

    panel.poll();
    ASSERT_EQ (panel.getState(), State::review);
    EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getHint(), lost.hint);
    EXPECT_TRUE (ReviewViewProbe (panel.getReviewView()).isSendAllowed())
        << "the user may still send what was recorded";
}

INSTANTIATE_TEST_SUITE_P (
    MixvanePanel, CapturePanelLostAudio,
    testing::Values (
        LostAudioReviewCase { "Bounce", 12.0, 0, false, "Audio was lost while recording: 2.0 s of the bounce" },
        LostAudioReviewCase { "Stem", 3.0, 24000, false, "Audio was lost while recording: 0.5 s of the stem Drums" },
        LostAudioReviewCase { "HeldBackFromAutomaticSending", 3.0, 24000, true,
                              "Audio was lost while recording: 0.5 s of the stem Drums" }),
    NamedAfterCase());

TEST (CapturePanelReview, ShowsTheBounceAndWritesMasterJsonWithCrLf)
{
    CapturePanelRig rig;
    auto& panel = rig.openPanel();
    // Linking version 8 makes the review badge "v8". 96000 frames are shown as "00:02.0".
    rig.linkTrack (panel, 8);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));

    const auto& cells = ReviewViewProbe (panel.getReviewView()).getCells();
    EXPECT_EQ (cells[0].value, "00:02.0");
    EXPECT_EQ (cells[1].value, "48 kHz, 24-bit");
    EXPECT_EQ (cells[2].value, "-6.0 dBFS");
    EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getBadge(), "v8");
    EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getHint(), "1 stem: Drums");
    EXPECT_TRUE (ReviewViewProbe (panel.getReviewView()).getSaveStemsButton().isVisible());
    // Entering review loads the bounce into the preview player, so Play needs no further load.
    EXPECT_EQ (rig.processor->preview.getLoadedFile(), rig.engine().getResult().file);

    const auto masterJson =
        rig.processor->link.getTakeFolder (rig.processor->link.currentCaptureId).getChildFile ("master.json");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (masterJson.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.contains ("\r\n"));
    // Removing every CRLF pair must leave no lone newline, so no line ends in a bare LF.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CRLF";
    EXPECT_NE ((juce::uint8) bytes[0], 0xef) << "no byte-order mark";

    const auto json = juce::JSON::parse (text);
    const auto& properties = json.getDynamicObject()->getProperties();
    // The "plugin" member must be the last property written.
    EXPECT_EQ (properties.getName (properties.size() - 1).toString(), "plugin");
    EXPECT_EQ (json["plugin"].toString(), "Velmora Mixvane");
}

TEST (CapturePanelReview, StemsSaveIntoTheNextFreeNameAndOverwriteNothing)
{
    CapturePanelRig rig;
    auto& panel = rig.openPanel();
    rig.linkTrack (panel, 2);
    ASSERT_TRUE (rig.reviewTakeWithStem (48000));

    TemporaryFolder destination;
    // A plain file already holds the first candidate name. The save must choose another name and
    // not touch that file.
    const auto taken = destination.getFolder().getChildFile ("Song v2 stems");
    ASSERT_TRUE (taken.replaceWithText ("the user's own file"));

    panel.startStemsSave (destination.getFolder());
    EXPECT_TRUE (panel.isSavingStems());
    // The save blocks Send until it ends.
    EXPECT_FALSE (panel.getReviewView().getSendButton().isEnabled());
    ASSERT_TRUE (MessagePump::runUntil ([&] { return ! panel.isSavingStems(); }));

    EXPECT_EQ (taken.loadFileAsString(), "the user's own file");
    // The next free name adds "2" to the taken one.
    const auto saved = destination.getFolder().getChildFile ("Song v2 stems2");
    EXPECT_TRUE (saved.isDirectory());
    EXPECT_EQ (saved.getNumberOfChildFiles (juce::File::findFiles), 1);
    // A finished save reveals its folder exactly once.
    ASSERT_EQ (rig.revealed.size(), 1);
    EXPECT_EQ (rig.revealed[0], saved);

    panel.poll();
    // The saved-count hint appears only after a poll picks up the save's result.
    EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getHint(), "1 stem saved in Song v2 stems2");
}

TEST (CapturePanelReview, LeavingReviewMidSaveStopsItAndTakesBackOnlyWhatItWrote)
{
    CapturePanelRig rig;
    TemporaryFolder destination;
    const auto own = destination.getFolder().getChildFile ("notes.txt");
    ASSERT_TRUE (own.replaceWithText ("keep me"));
    // The rig starts a save held mid-write, with the panel in review, and the test reads the panel
    // through `rig.probe`.
    ASSERT_TRUE (rig.startHeldStemsSave (destination.getFolder()));

    auto& panel = *rig.probe;
    // Discarding waits for the save to return before it goes on, so `saveReturned` is already true
    // on the next line.
    panel.discardFromReview();

    // Back in idle, the save has ended and its folder is gone; what was there before stays.
    EXPECT_TRUE (rig.saveReturned.load());
    EXPECT_FALSE (panel.isSavingStems());
    EXPECT_FALSE (destination.getFolder().getChildFile ("Song v2 stems").exists());
    EXPECT_EQ (own.loadFileAsString(), "keep me");

    // The save has returned, so whatever it posted is in the queue.
    ASSERT_TRUE (MessagePump::runPending());
    EXPECT_TRUE (rig.revealed.isEmpty());
}

TEST (CapturePanelReview, RemovingThePluginMidSaveJoinsTheSave)
{
    CapturePanelRig rig;
    TemporaryFolder destination;
    ASSERT_TRUE (rig.startHeldStemsSave (destination.getFolder()));

    // The host closes the window and removes the plug-in while the save runs.
    rig.panel.reset();
    EXPECT_TRUE (rig.saveReturned.load());
    rig.processor.reset();

    EXPECT_FALSE (destination.getFolder().getChildFile ("Song v2 stems").exists());
    // The save has returned, so whatever it posted is in the queue.
    ASSERT_TRUE (MessagePump::runPending());
    EXPECT_TRUE (rig.revealed.isEmpty());
}

TEST (CapturePanelReview, TrimmingTheBounceReleasesAndReloadsThePreview)
{
    CapturePanelRig rig;
    auto& panel = rig.openPanel();
    ASSERT_TRUE (rig.reviewTakeWithStem (48000));

    auto& preview = rig.processor->preview;
    const auto file = rig.engine().getResult().file;
    panel.playPreview (true);
    ASSERT_TRUE (preview.isPlaying());

    auto sawLoaded = true;
    // The callback runs while the file is being replaced and records whether the preview still
    // held a loaded file at that moment.
    const auto changed = preview.changeFile (file,
                                             [&]
                                             {
                                                 sawLoaded = preview.getLoadedFile() != juce::File();
                                                 return true;
                                             });

    EXPECT_TRUE (changed);
    EXPECT_FALSE (sawLoaded) << "the preview let go of the file while it changed";
    EXPECT_EQ (preview.getLoadedFile(), file);
    // Replacing the file stops playback. The review's play button follows only after the next
    // poll.
    EXPECT_FALSE (preview.isPlaying());

    panel.poll();
    EXPECT_FALSE (ReviewViewProbe (panel.getReviewView()).isPreviewPlaying());
}

//==============================================================================
TEST (CapturePanelTexts, NumbersAsTheCardsShowThem)
{
    using namespace CaptureTexts;
    EXPECT_EQ (formatCount (1, "stem"), "1 stem");
    EXPECT_EQ (formatCount (0, "stem"), "0 stems");
    EXPECT_EQ (formatDuration (7.5), "00:07.5");
    // Whole minutes go before the colon, zero-padded: 65.5 s is 1 min 5.5 s, and 725.3 s is 12 min
    // 5.3 s.
    EXPECT_EQ (formatDuration (65.5), "01:05.5");
    EXPECT_EQ (formatDuration (725.3), "12:05.3");
    EXPECT_EQ (formatSampleFormat (44100.0, 24), "44.1 kHz, 24-bit");
    // Trailing zeros of the kHz value are dropped, so 48000 gives "48 kHz" while 44100 keeps ".1".
    EXPECT_EQ (formatSampleFormat (48000.0, 24), "48 kHz, 24-bit");
    EXPECT_EQ (formatPeak (0.0f), "Silence");
    EXPECT_EQ (formatPeak (1.0f), "0.0 dBFS");
    // A peak above full scale is shown with an explicit plus sign.
    EXPECT_TRUE (formatPeak (1.5f).startsWith ("+"));
}

TEST (CapturePanelTexts, ThePercentageStaysWithinZeroToHundred)
{
    ResultView view;
    view.setBounds (0, 0, 600, 300);

    // Values below 0, above 1 and NaN are clamped to the 0 to 1 range, and NaN shows as 0 %.
    const std::pair<double, const char*> cases[] = { { 0.0, "0 %" },          { 0.37, "37 %" }, { 0.5, "50 %" },
                                                     { 1.0, "100 %" },        { 1.2, "100 %" }, { -0.3, "0 %" },
                                                     { std::nan (""), "0 %" } };

    for (const auto& [fraction, text] : cases)
    {
        view.setProgress (fraction);
        EXPECT_EQ (view.getPercentText(), text) << fraction;
        EXPECT_GE (view.getProgress(), 0.0);
        EXPECT_LE (view.getProgress(), 1.0);
    }
}
