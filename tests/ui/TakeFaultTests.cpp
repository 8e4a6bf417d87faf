/*
 * Drives one processor's capture engine, controller, uploader and capture panel against the fake
 * service, stepping through the gaps between controller ticks, panel polls and held service
 * answers. It then checks what happens to takes, bounces, stems, reported versions and the export
 * log. TakeGaps sets the service's answers and holds, opens the panel with its timer stopped,
 * records takes and waits for uploader states. When a test ends it releases every hold and
 * destroys the panel before the processor. Each test calls controller().timerCallback() and poll()
 * by hand in the order its gap needs, and waits on the uploader with uploaderReaches.
 */
#include "mixvane/core/ExportLog.h"
#include "tests/ui/CapturePanelRig.h"
#include "tests/ui/ReviewViewProbe.h"

using State = Model::MixvaneState;

namespace
{
    constexpr const char* presignPath = "/functions/pluginPresignUpload";
    constexpr const char* finalizePath = "/functions/pluginFinalizeUpload";
    constexpr const char* attachPath = "/functions/pluginAttachStems";
    // The upload URL that presignAnswer hands back points here, so the storage upload also lands
    // on the fake service.
    constexpr const char* storagePath = "/storage";
} // namespace

/** The engine, controller, uploader and capture panel of one processor against the fake service, each
    row entering one gap between them: the controller ticks and the panel polls only when the row says,
    and the service's answers wait at holds the row lets go.
*/
class TakeGaps : public testing::Test
{
protected:
    ~TakeGaps() override
    {
        // Every hold is released first, so no answer is left waiting when the processor goes. The
        // panel then goes before the processor it shows.
        firstHeld->release();
        presignHeld->release();
        finalizeHeld->release();
        rig.panel.reset();
        rig.processor.reset();
    }

    FakeVelmoraService::Reply presignAnswer (const FakeVelmoraService::Request& request) const
    {
        // The key in the upload URL is the data.path member of the request's JSON body, so each
        // upload lands at the path it asked for. requiredHeaders is empty.
        const auto key = request.getBodyJson()["data"]["path"].toString();
        return ServiceTest::jsonReply (200, R"({"result":{"uploadURL":")" + rig.service.getBaseUrl() + storagePath +
                                                "?key=" + key + R"(","requiredHeaders":{}}})");
    }

    /** The service as it answers good uploads, version 5; the first `failures` presigns answer the
        status. With holding set, the first presign's answer waits at firstHeld, and those asked for
        once holdLater is set wait at presignHeld.
    */
    void answerUploads (int failures = 0, int failureStatus = 403, bool holding = false)
    {
        rig.service.setHandler (presignPath,
                                [this, failures, failureStatus, holding] (const FakeVelmoraService::Request& request)
                                {
                                    // The counter runs across all presigns of the test, so count 1
                                    // is always the first take's. With failures = 1, only that
                                    // presign answers failureStatus.
                                    const auto count = ++presigns;
                                    auto reply = count <= failures
                                                     ? ServiceTest::jsonReply (failureStatus,
                                                                               R"({"error":{"message":"Refused."}})")
                                                     : presignAnswer (request);

                                    // The first presign waits at firstHeld. Later ones wait at
                                    // presignHeld only once holdLater is set, so a second take's
                                    // upload can be kept busy while a button is pressed.
                                    if (holding && count == 1)
                                        reply.hold = firstHeld;
                                    else if (holding && holdLater.load())
                                        reply.hold = presignHeld;

                                    return reply;
                                });
        // Storage, finalize and attach all succeed. Finalize makes version 5, the number the tests
        // expect in reports and titles.
        rig.service.setDefaultReply (storagePath, ServiceTest::jsonReply (200, {}));
        rig.service.setDefaultReply (finalizePath,
                                     ServiceTest::jsonReply (200, R"({"result":{"versionNumber":5,"pending":false}})"));
        rig.service.setDefaultReply (attachPath, ServiceTest::jsonReply (200, R"({"result":{}})"));
    }

    void holdFinalize()
    {
        // The same finalize answer as in answerUploads, but held, so the uploader stays at
        // finalizing until finalizeHeld is released. It must be called after answerUploads, whose
        // default it replaces.
        auto reply = ServiceTest::jsonReply (200, R"({"result":{"versionNumber":5,"pending":false}})");
        reply.hold = finalizeHeld;
        rig.service.setDefaultReply (finalizePath, reply);
    }

    MixvanePanelProbe& openPanel (bool automatic)
    {
        // autoSend is set before the panel opens, so the panel starts in that mode. Its timer is
        // stopped after linking, so it polls only when a test calls poll().
        rig.processor->autoSend = automatic;
        auto& panel = rig.openPanel();
        rig.linkTrack (panel, 2);
        panel.stopTimer();
        return panel;
    }

    /** A take without stems that the engine records on its own, as an export does, between two polls. */
    juce::File recordTake()
    {
        rig.engine().arm();
        // Records 48000 frames at a level of 0.5.
        EXPECT_TRUE (rig.recordArmedTake (48000, 0.5f));
        return rig.engine().getResult().file;
    }

    bool uploaderReaches (Uploader::State state)
    {
        // Pumps messages until the uploader reaches the state, giving up after 20000 ms.
        return MessagePump::runUntil ([this, state] { return rig.uploader().getState() == state; }, 20000);
    }

    /** A take with a stem is sent automatically, its held presign answers a failure, and the panel shows
        it failed; then the panel's timer stays stopped, so that only the test polls.
    */
    void showFailedUploadOfATakeWithStem (MixvanePanelProbe& panel)
    {
        // This expects answerUploads with one failure and holding set. The tick starts the
        // automatic send, whose first presign is held, so the poll sees uploading. Releasing the
        // hold lets the failure through.
        ASSERT_TRUE (rig.reviewTakeWithStem (96000));
        rig.controller().timerCallback();
        panel.poll();
        ASSERT_EQ (panel.getState(), State::uploading);
        firstHeld->release();
        ASSERT_TRUE (uploaderReaches (Uploader::failed));
        panel.poll();
        ASSERT_EQ (panel.getState(), State::failed);
        panel.stopTimer();
    }

    CapturePanelRig rig;
    // Held answers wait on these. Each is shared with the replies that use it, and the destructor
    // releases them all.
    std::shared_ptr<FakeVelmoraService::Hold> firstHeld = std::make_shared<FakeVelmoraService::Hold>();
    std::shared_ptr<FakeVelmoraService::Hold> presignHeld = std::make_shared<FakeVelmoraService::Hold>();
    std::shared_ptr<FakeVelmoraService::Hold> finalizeHeld = std::make_shared<FakeVelmoraService::Hold>();
    // The presign handler writes presigns and reads holdLater, while the test body sets holdLater;
    // both are atomic.
    std::atomic<int> presigns { 0 };
    std::atomic<bool> holdLater { false };
};

//==============================================================================
// The outcome buttons of one take, while the controller already sends the take queued behind it.
enum class OutcomeButton
{
    // discardFailed makes the first presign fail with 403 and presses the failed view's secondary
    // button.
    discardFailed,
    // skipStems makes attach fail with 403 after the version is made, and presses the secondary
    // button.
    skipStems,
    // done lets the first take succeed and presses the primary button.
    done
};

std::string outcomeButtonName (const testing::TestParamInfo<OutcomeButton>& info)
{
    // Indexed by the enum's value, so the order must match the enumerators.
    const char* names[] = { "DiscardOnFailed", "SkipStems", "Done" };
    return names[(int) info.param];
}

class OutcomeButtonsInTheGap : public TakeGaps, public testing::WithParamInterface<OutcomeButton>
{
};

TEST_P (OutcomeButtonsInTheGap, ActOnTheirOwnTakeOnly)
{
    const auto button = GetParam();

    // The first take fails for good at its presign, or at its stems; the second one's presign waits.
    answerUploads (button == OutcomeButton::discardFailed ? 1 : 0, 403, true);

    if (button == OutcomeButton::skipStems)
        rig.service.setDefaultReply (attachPath, ServiceTest::jsonReply (403, R"({"error":{"message":"Refused."}})"));

    // The first presign waits too, until the second take is queued behind it.
    auto& panel = openPanel (true);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    // Kept to check that Discard deletes this bounce and no other.
    const auto firstBounce = rig.engine().getResult().file;
    rig.controller().timerCallback();
    ASSERT_TRUE (rig.uploader().isBusy());
    panel.poll();
    ASSERT_EQ (panel.getState(), State::uploading);

    // The second take is recorded while the first presign is held. The tick queues it behind the
    // busy upload, which the waiting count of 1 shows.
    const auto secondBounce = recordTake();
    rig.controller().timerCallback();
    ASSERT_EQ (rig.controller().getWaitingBounceCount(), 1);
    firstHeld->release();

    const auto outcome = button == OutcomeButton::done ? Uploader::done : Uploader::failed;
    ASSERT_TRUE (uploaderReaches (outcome));
    panel.poll();
    ASSERT_EQ (panel.getState(), button == OutcomeButton::done ? State::done : State::failed);
    panel.stopTimer();

    // The tick that sees the first upload end starts the second; the panel has not polled since.
    holdLater = true;
    rig.controller().timerCallback();
    rig.controller().timerCallback();
    ASSERT_TRUE (rig.uploader().isBusy());
    ASSERT_EQ (rig.uploader().getRequest().file, secondBounce);

    // Done presses the primary button. Both failure cases press the secondary one, which is
    // Discard for the failed presign and Skip stems for the failed attach.
    if (button == OutcomeButton::done)
        panel.getResultView().onPrimary();
    else
        panel.getResultView().onSecondary();

    EXPECT_TRUE (rig.uploader().isBusy()) << "the button stopped the next take's upload";
    EXPECT_EQ (rig.uploader().getRequest().file, secondBounce);
    EXPECT_TRUE (secondBounce.existsAsFile()) << "the button deleted the next take's bounce";

    // Only the discard case checks that the first bounce is gone; the other cases check only that
    // the second take is untouched.
    if (button == OutcomeButton::discardFailed)
        EXPECT_FALSE (firstBounce.existsAsFile()) << "the discarded take stayed";
}

INSTANTIATE_TEST_SUITE_P (Buttons, OutcomeButtonsInTheGap,
                          testing::Values (OutcomeButton::discardFailed, OutcomeButton::skipStems, OutcomeButton::done),
                          outcomeButtonName);

//==============================================================================
// A take that cannot be sent by the rule of a manual Send waits in review instead of going anywhere.
enum class SendBlocker
{
    trackUnlinked,
    otherAccount,
    signedOut
};

std::string sendBlockerName (const testing::TestParamInfo<SendBlocker>& info)
{
    const char* names[] = { "TrackUnlinked", "OtherAccount", "SignedOut" };
    return names[(int) info.param];
}

class AutomaticSendingRule : public TakeGaps, public testing::WithParamInterface<SendBlocker>
{
};

TEST_P (AutomaticSendingRule, SendsOnlyWhatAManualSendCould)
{
    answerUploads();
    auto& panel = openPanel (true);

    // The controller ticks while the take records, for the account signed in then.
    rig.engine().arm();

    for (int block = 0; block < 100; ++block)
        rig.feed (CapturePanelRig::blockFrames, true, 0.5f);

    rig.controller().timerCallback();
    rig.feed (CapturePanelRig::blockFrames, false, 0.0f);
    ASSERT_TRUE (MessagePump::runUntil ([this] { return rig.engine().getState() == CaptureEngine::finished; }));
    const auto bounce = rig.engine().getResult().file;

    switch (GetParam())
    {
        case SendBlocker::trackUnlinked:
            rig.processor->setTarget (TrackTarget {});
            break;
        case SendBlocker::otherAccount:
        {
            // A copy of the session with another uid starts a new account scope, with a target in
            // another artist and project.
            auto other = rig.processor->session;
            other.uid = "u2";
            rig.processor->accountScope.begin (other);
            rig.processor->setTarget ({ "aB", "pB", "t1", "Other", "Other", "Other song", "" });
            break;
        }
        case SendBlocker::signedOut:
            rig.processor->accountScope.end();
            break;
    }

    // Two ticks and the pending messages give the controller every chance to send on its own;
    // nothing must go out.
    rig.controller().timerCallback();
    rig.controller().timerCallback();
    MessagePump::runPending();

    EXPECT_FALSE (rig.uploader().isBusy()) << "sent automatically without what a Send needs";
    EXPECT_TRUE (rig.service.getRequests (presignPath).empty());
    EXPECT_EQ (rig.controller().getSnapshot (0).held.result.file, bounce) << "the take left its review";
    EXPECT_TRUE (bounce.existsAsFile());
    EXPECT_FALSE (rig.exportLog().contains ("sent automatically as"));

    panel.poll();
    EXPECT_EQ (panel.getState(), State::review);
}

INSTANTIATE_TEST_SUITE_P (Blockers, AutomaticSendingRule,
                          testing::Values (SendBlocker::trackUnlinked, SendBlocker::otherAccount,
                                           SendBlocker::signedOut),
                          sendBlockerName);

//==============================================================================
TEST_F (TakeGaps, AKeptTakeGoesWithTheUsersOwnLeaving)
{
    auto& panel = openPanel (false);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    const auto bounce = rig.engine().getResult().file;

    // A rejected session keeps the take; signed in again, the review shows it.
    panel.leaveKeepingCapture();
    ASSERT_TRUE (bounce.existsAsFile());
    panel.poll();
    ASSERT_EQ (panel.getState(), State::review);

    // The user's own Sign out, or another track.
    panel.setState (State::idle);

    // Going idle must delete the kept bounce and return the engine to idle.
    EXPECT_FALSE (bounce.existsAsFile()) << "the kept take escaped the user's own leaving";
    EXPECT_EQ (rig.engine().getState(), CaptureEngine::idle);
}

TEST_F (TakeGaps, DiscardWhileTheVersionIsBeingMadeIsRefused)
{
    answerUploads();
    holdFinalize();
    auto& panel = openPanel (true);
    std::vector<int> reported;
    panel.onUploaded = [&] (int version, const juce::String&) { reported.push_back (version); };

    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    // The timer stops before the tick, so the panel stays in review even though the upload has
    // reached finalizing.
    panel.stopTimer();
    rig.controller().timerCallback();
    ASSERT_TRUE (uploaderReaches (Uploader::finalizing));
    ASSERT_EQ (panel.getState(), State::review);

    // A discard during finalizing is refused. After the release the upload ends done, with its
    // stems, and version 5 is reported once.
    panel.discardFromReview();

    EXPECT_NE (panel.getState(), State::idle) << "the panel went idle over a version being made";
    finalizeHeld->release();
    ASSERT_TRUE (MessagePump::runUntil ([this] { return ! rig.uploader().isBusy(); }, 20000));
    panel.poll();

    EXPECT_EQ (rig.uploader().getState(), Uploader::done) << "the version went without its stems";
    EXPECT_EQ (reported, std::vector<int> { 5 });
    EXPECT_EQ (panel.getState(), State::done);
}

TEST_F (TakeGaps, ADiscardRefusedWhileTheVersionIsBeingMadeSaysWhy)
{
    answerUploads();
    holdFinalize();
    auto& panel = openPanel (true);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    panel.stopTimer();
    rig.controller().timerCallback();
    ASSERT_TRUE (uploaderReaches (Uploader::finalizing));

    panel.discardFromReview();

    // The refused discard leaves the panel in uploading with a reason, and that reason must
    // survive the next poll.
    ASSERT_EQ (panel.getState(), State::uploading);
    EXPECT_TRUE (panel.getResultView().getMessage().contains ("already in Velmora"))
        << panel.getResultView().getMessage();
    panel.poll();
    EXPECT_TRUE (panel.getResultView().getMessage().contains ("already in Velmora"))
        << "the reason went at the next poll";
    finalizeHeld->release();
}

TEST_F (TakeGaps, AFailedManualUploadWithTheWindowClosedLetsTheNextExportBeArmed)
{
    // Every presign is refused with 403, so the manual send fails. The panel is destroyed right
    // after the send, as when the window is closed.
    rig.service.setDefaultReply (presignPath, ServiceTest::jsonReply (403, R"({"error":{"message":"Refused."}})"));
    auto& panel = openPanel (false);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    const auto bounce = rig.engine().getResult().file;
    panel.sendFromReview ("v2", {});
    ASSERT_EQ (panel.getState(), State::uploading);
    rig.panel.reset();

    ASSERT_TRUE (uploaderReaches (Uploader::failed));
    // Turning autoSend on and ticking after the failure shows that the engine is armed again while
    // the failed bounce stays.
    rig.processor->autoSend = true;
    rig.controller().timerCallback();

    EXPECT_EQ (rig.engine().getState(), CaptureEngine::idle);
    EXPECT_TRUE (rig.engine().isAutoArmed()) << "automatic sending stopped behind the failed upload";
    EXPECT_TRUE (bounce.existsAsFile()) << "the failed upload's bounce is kept for Try again";
}

TEST_F (TakeGaps, BackToBackUploadsReportTheFirstVersionWithoutAPollBetween)
{
    answerUploads();
    auto& panel = openPanel (true);
    std::vector<int> reported;
    panel.onUploaded = [&] (int version, const juce::String&) { reported.push_back (version); };

    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    rig.controller().timerCallback();
    panel.poll();
    ASSERT_EQ (panel.getState(), State::uploading);
    panel.stopTimer();
    ASSERT_TRUE (uploaderReaches (Uploader::done));

    // The next take is sent in the tick after the first finished; no poll fell between.
    recordTake();
    // The second take starts in the tick right after the first finished. The one poll that follows
    // must still report both version 5s.
    rig.controller().timerCallback();
    ASSERT_TRUE (rig.uploader().isBusy());
    ASSERT_TRUE (uploaderReaches (Uploader::done));
    panel.poll();

    EXPECT_EQ (reported.size(), 2u) << "the first version was never reported";
}

TEST_F (TakeGaps, TheFailedViewFollowsARetryThatRanBetweenTwoPolls)
{
    // This first presign fails with 503. Unlike the 403 that ends other uploads, the controller
    // retries this one below.
    answerUploads (1, 503, true);
    auto& panel = openPanel (true);
    ASSERT_NO_FATAL_FAILURE (showFailedUploadOfATakeWithStem (panel));

    // The controller's retry runs wholly between two polls.
    rig.controller().timerCallback();
    rig.environment.clock.advance ((double) MixvaneController::retryDelaysMs[0] + 1.0);
    rig.controller().timerCallback();
    ASSERT_TRUE (uploaderReaches (Uploader::done));
    panel.poll();

    EXPECT_EQ (panel.getState(), State::done) << "the panel kept showing a failure that went through";
}

TEST_F (TakeGaps, TheTakeWaitingBehindARetryThatRanBetweenTwoPollsComesBackToReview)
{
    answerUploads (1, 503, true);
    auto& panel = openPanel (true);
    std::vector<int> reported;
    panel.onUploaded = [&] (int version, const juce::String&) { reported.push_back (version); };

    ASSERT_NO_FATAL_FAILURE (showFailedUploadOfATakeWithStem (panel));

    // The next take, silent from the Arm button, waits in review behind the failed upload: automatic
    // sending leaves it to the user.
    rig.engine().arm();
    ASSERT_TRUE (rig.recordArmedTake (48000, 0.0f));
    const auto waiting = rig.engine().getResult().file;
    rig.controller().timerCallback();
    // The silent take is held in snapshot 0 while the failed upload waits for its retry.
    ASSERT_EQ (rig.controller().getSnapshot (0).held.result.file, waiting);

    // The controller's retry runs wholly between two polls.
    rig.environment.clock.advance ((double) MixvaneController::retryDelaysMs[0] + 1.0);
    rig.controller().timerCallback();
    ASSERT_TRUE (uploaderReaches (Uploader::done));
    panel.poll();

    // After the retry the one poll must report version 5 and show the waiting take in review.
    EXPECT_EQ (panel.getState(), State::review) << "the waiting take came back only with a click";
    EXPECT_EQ (reported, std::vector<int> { 5 }) << "the version the retry made was not reported";
    EXPECT_EQ (rig.controller().getTake (panel.getShownTake()).result.file, waiting);
}

enum class LeftBehind
{
    review,
    failedManualUpload
};

std::string leftBehindName (const testing::TestParamInfo<LeftBehind>& info)
{
    return info.param == LeftBehind::review ? "Review" : "FailedManualUpload";
}

class RemovalNamesEveryBounce : public TakeGaps, public testing::WithParamInterface<LeftBehind>
{
};

TEST_P (RemovalNamesEveryBounce, LeftBehind)
{
    rig.service.setDefaultReply (presignPath, ServiceTest::jsonReply (403, R"({"error":{"message":"Refused."}})"));
    auto& panel = openPanel (false);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    const auto bounce = rig.engine().getResult().file;

    // For failedManualUpload the bounce also sits behind a refused upload. In both cases removal
    // must log the path where it stays.
    if (GetParam() == LeftBehind::failedManualUpload)
    {
        panel.sendFromReview ("v2", {});
        ASSERT_TRUE (uploaderReaches (Uploader::failed));
    }

    rig.panel.reset();
    rig.processor.reset();

    EXPECT_TRUE (rig.exportLog().contains ("not sent (the plug-in was removed): the bounce stays in " +
                                           bounce.getFullPathName()));
}

INSTANTIATE_TEST_SUITE_P (Bounces, RemovalNamesEveryBounce,
                          testing::Values (LeftBehind::review, LeftBehind::failedManualUpload), leftBehindName);

TEST_F (TakeGaps, AWindowOpenedAfterAFailedExportShowsTheFailure)
{
    rig.processor->autoSend = true;
    rig.processor->setTarget ({ "a1", "p1", "t1", "Artist", "Project", "Song", "" });
    // This tick arms the engine for automatic sending before the export fails.
    rig.controller().timerCallback();

    ASSERT_TRUE (rig.failAnExportOnABlockedCapturesFolder());
    // The captures folder is removed after the failure, before the next tick.
    auto captures = rig.environment.folders.getCapturesFolder();
    captures.deleteFile();
    rig.controller().timerCallback();

    auto& panel = rig.openPanel();
    panel.poll();

    // The panel opens only after the failure, and its first poll must still show it.
    EXPECT_EQ (panel.getTitle(), "The bounce couldn't be saved");
}

TEST_F (TakeGaps, NotesTypedBeforeARefusedSendStay)
{
    answerUploads();
    auto& panel = openPanel (false);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    // The session ends after the take reaches review, so the Send that follows is refused.
    rig.processor->accountScope.end();

    panel.getReviewView().getNotesEditor().setText ("Louder", false);
    panel.sendFromReview ("v2", "Louder");

    EXPECT_FALSE (rig.uploader().isBusy()) << "sent without a session";
    // The refused Send must not clear the notes: after leaving and polling again, the review still
    // holds them.
    panel.leaveKeepingCapture();
    panel.poll();
    ASSERT_EQ (panel.getState(), State::review);
    EXPECT_EQ (panel.getReviewView().getNotesEditor().getText(), "Louder");
}

TEST_F (TakeGaps, AStemsSaveThatOutlivesItsPanelEndsBeforeTheProcessor)
{
    auto& panel = openPanel (false);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));

    // A manual-reset event: once signalled, it stays signalled for the stalled save that waits on
    // it.
    juce::WaitableEvent destinationAnswers { true };
    rig.stallSaveUntil (destinationAnswers);

    panel.startStemsSave (rig.environment.folders.getProductDataFolder());
    ASSERT_TRUE (rig.saveStarted.wait (20000));

    // The window goes without waiting for the save; the save is still the processor's.
    rig.panel.reset();
    ASSERT_FALSE (rig.saveReturned.load());
    // The running count of 1 shows the save belongs to the processor, not to the destroyed panel.
    // Signalling before the processor's reset lets that reset wait for the save to return.
    EXPECT_EQ (rig.processor->stemsSaves.getRunningCount(), 1);

    destinationAnswers.signal();
    rig.processor.reset();

    EXPECT_TRUE (rig.saveReturned.load()) << "the processor went while its save still ran";
}

//==============================================================================
// A version whose stems never reached it, waiting for its retry or for the user: when the plug-in goes,
// the log says where those stems stay, as it does for the bounces that were never sent.
class RemovalNamesStemsThatNeverArrived : public TakeGaps, public testing::WithParamInterface<bool>
{
};

TEST_P (RemovalNamesStemsThatNeverArrived, OfAVersionInVelmora)
{
    const auto automatic = GetParam();
    answerUploads();
    // The automatic case fails attach with 503, which waits for a retry; the manual case fails
    // with 403. Either way version 5 exists without its stems.
    rig.service.setDefaultReply (attachPath,
                                 ServiceTest::jsonReply (automatic ? 503 : 403, R"({"error":{"message":"Busy."}})"));
    auto& panel = openPanel (automatic);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    // The folder that holds this capture's stems, named after the link's current capture id.
    const auto takeFolder = LanecastLink::getTakeFolder (rig.environment.folders, rig.processor->link.currentCaptureId);

    if (automatic)
        rig.controller().timerCallback();
    else
        panel.sendFromReview ("v2", {});

    ASSERT_TRUE (uploaderReaches (Uploader::failed));
    ASSERT_TRUE (rig.uploader().isFinalized());
    // A tick after the failure must leave the stems folder in place, so the removal log has a path
    // to name.
    rig.controller().timerCallback();
    ASSERT_TRUE (takeFolder.isDirectory());

    rig.panel.reset();
    rig.processor.reset();

    EXPECT_TRUE (rig.exportLog().contains ("not sent (the plug-in was removed): the stems of v5 stay in " +
                                           takeFolder.getFullPathName()))
        << rig.exportLog();
}

INSTANTIATE_TEST_SUITE_P (Uploads, RemovalNamesStemsThatNeverArrived, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& info)
                          { return info.param ? "WaitingForItsRetry" : "FailedManualUpload"; });

TEST_F (TakeGaps, SkipStemsLeavesNoBounceBehind)
{
    answerUploads();
    rig.service.setDefaultReply (attachPath, ServiceTest::jsonReply (403, R"({"error":{"message":"Refused."}})"));
    auto& panel = openPanel (false);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    const auto bounce = rig.engine().getResult().file;
    const auto takeFolder = LanecastLink::getTakeFolder (rig.environment.folders, rig.processor->link.currentCaptureId);

    panel.sendFromReview ("v2", {});
    ASSERT_TRUE (uploaderReaches (Uploader::failed));
    panel.poll();
    ASSERT_EQ (panel.getState(), State::failed);

    const auto take = rig.controller().getTake (panel.getShownTake());
    ASSERT_TRUE (take.finalized);
    // Skipping the stems of a version that already exists removes both its bounce and its stems
    // folder.
    ASSERT_TRUE (rig.controller().skipStems (take.id, take.run).applied);

    EXPECT_FALSE (bounce.existsAsFile()) << "the bounce of a version that is in stays unnamed";
    EXPECT_FALSE (takeFolder.exists());
}

// A stem whose track could not record it travels as missing, not as a smaller count: the review says so
// before the send, and the outcome names it again.
TEST_F (TakeGaps, AStemThatCouldNotBeRecordedIsNamedInTheReviewAndTheOutcome)
{
    answerUploads();
    auto& panel = openPanel (false);
    panel.toggleArm();
    // toggleArm starts a capture, and its id ties the stem slots published below to this take.
    const auto captureId = rig.processor->link.currentCaptureId;
    ASSERT_NE (captureId, 0);
    rig.addFinishedStem (0, "Drums", 96000);
    // Slot 1 is published as failed for Bass under the same capture id, while Drums finishes
    // normally in slot 0.
    publishStemSlot (rig.processor->link.getView()->slots[1], 1001, rig.environment.clock.currentTimeMillis(),
                     captureId, "Bass", linkSlotFailed, 0, 48000);
    ASSERT_TRUE (rig.recordArmedTake (96000, 0.5f));
    panel.poll();
    ASSERT_EQ (panel.getState(), State::review);

    EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getHint(),
               "Audio was lost while recording: the stem Bass couldn't be written to disk");

    panel.sendFromReview ("v2", {});
    ASSERT_TRUE (uploaderReaches (Uploader::done));
    panel.poll();
    ASSERT_EQ (panel.getState(), State::done);

    // Only Drums arrived, so the title counts one stem and names Bass as missing.
    EXPECT_EQ (panel.getResultView().getTitle(), "Uploaded as v5 with 1 stem, without Bass");
}

// An export held for review leaves the engine: the panel reviews it while the next export is armed,
// and its Send goes out as any review's does.
TEST_F (TakeGaps, AnExportHeldForLostAudioIsReviewedWhileTheNextIsArmed)
{
    answerUploads();
    auto& panel = openPanel (true);
    rig.controller().timerCallback();
    // The tick arms the engine for automatic sending; toggleArm then arms the take recorded with a
    // Drums stem.
    ASSERT_TRUE (rig.engine().isAutoArmed());

    panel.toggleArm();
    rig.addFinishedStem (0, "Drums", 96000, 1200);
    ASSERT_TRUE (rig.recordArmedTake (96000, 0.5f));
    const auto bounce = rig.engine().getResult().file;

    // Two ticks would normally send an automatic take; this one must be held back instead, leaving
    // the engine armed for the next export.
    rig.controller().timerCallback();
    rig.controller().timerCallback();

    EXPECT_FALSE (rig.uploader().isBusy()) << "sent with audio missing";
    EXPECT_NE (rig.engine().getState(), CaptureEngine::finished) << "the held take kept the engine";
    EXPECT_TRUE (rig.engine().isAutoArmed());

    panel.poll();
    ASSERT_EQ (panel.getState(), State::review);
    // The take shown in review is the held bounce, even though the engine has moved on.
    EXPECT_EQ (rig.controller().getTake (panel.getShownTake()).result.file, bounce);
    EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getHint(),
               "Audio was lost while recording: 25 ms of the stem Drums");

    panel.sendFromReview ("v2", {});
    EXPECT_EQ (panel.getState(), State::uploading);
    ASSERT_TRUE (uploaderReaches (Uploader::done));
    // Once the upload is done, the held take's bounce is deleted like any other sent take's.
    EXPECT_FALSE (bounce.existsAsFile());
}
