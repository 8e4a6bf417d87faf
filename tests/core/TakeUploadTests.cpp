/*
 * Runs the controller and its real uploader against a fake service that answers the presign,
 * finalize, attach and discard paths, with two accounts that can take turns at the session.
 * Presign replies can be held through a shared hold, finalize hands out rising version numbers,
 * and attach can be refused or held. Each test drives the controller with rig.tick, settle and
 * waitForUploader, then checks the request counts, the Authorization headers sent, the log and the
 * files left behind. The tests cover retries across account and track changes, queued takes, a
 * rejected session, version numbering, stems that fail to attach, and an upload left unfinished
 * until the next start.
 */
#include "tests/core/ControllerRig.h"

#include "tests/stems/StemTestFiles.h"

namespace
{
    constexpr const char* attachPath = "/functions/pluginAttachStems";
    constexpr const char* discardPath = "/functions/pluginDiscardUpload";
    // The length of each stem sendExport writes and publishes: one second at the 48000 rate it is
    // published with.
    constexpr int stemSamples = 48000;

    /** The controller and the real uploader of one processor against the fake service, with two accounts
        that take turns at the session. Each row holds its gap with a held answer or the stopped clock.
    */
    class TakeUploads : public testing::Test
    {
    protected:
        TakeUploads()
        {
            // Both id tokens expire a day after the fake clock's start.
            const auto until = rig.environment.clock.currentTimeMillis() + 24 * SignedInSession::anHour;
            alice = SignedInSession ("uid-a", "Alice", "refresh-a").withIdTokenUntil (until, "token-a");
            bob = SignedInSession ("uid-b", "Bob", "refresh-b").withIdTokenUntil (until, "token-b");
            // The fixture starts signed in as alice; tests switch to bob to check that no upload
            // call carries token-b.
            rig.accountScope.begin (alice);
            // Starts at 2, like nextServiceVersion, so the controller's expected number and the
            // one finalize returns first agree.
            rig.controller.nextVersion = 2;

            rig.service.setHandler (
                ControllerRig::presignPath,
                [this] (const FakeVelmoraService::Request&)
                {
                    auto reply = ServiceTest::jsonReply (
                        200, R"({"result":{"uploadURL":"http://127.0.0.1:1/put","requiredHeaders":{}}})");

                    // Read on every presign, so a test can turn holding on before an export and
                    // off once it releases the hold. Every held reply shares presignHeld.
                    if (holdPresigns.load())
                        reply.hold = presignHeld;

                    return reply;
                });
            rig.service.setHandler (ControllerRig::finalizePath,
                                    [this] (const FakeVelmoraService::Request&)
                                    {
                                        // Each finalize takes the next number: the first reply
                                        // says 2, the next 3, which the test of back-to-back sends
                                        // relies on.
                                        return ServiceTest::jsonReply (200, R"({"result":{"versionNumber":)" +
                                                                                juce::String (nextServiceVersion++) +
                                                                                R"(,"pending":false}})");
                                    });
            rig.service.setDefaultReply (attachPath, ServiceTest::jsonReply (200, R"({"result":{}})"));
            rig.service.setDefaultReply (discardPath, ServiceTest::jsonReply (200, R"({"result":{}})"));
        }

        // Releases the presign hold so no held reply stays blocked once the test ends.
        ~TakeUploads() override { presignHeld->release(); }

        /** An export the controller judges and sends, with one finished stem when asked. */
        juce::File sendExport (bool withStem = false)
        {
            // The tick comes first so that a capture id is announced before it is read.
            rig.tick();
            const auto captureId = rig.announcedCaptureId();
            rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
            EXPECT_TRUE (rig.endRender());

            if (withStem)
            {
                const auto wav = LanecastLink::getSlotFile (rig.environment.folders, captureId, 0);
                // The slot's folder is created before the stem is written into it.
                wav.getParentDirectory().createDirectory();
                StemTestFiles::writeStem (wav, { 2, 24 }, stemSamples);
                rig.publishStem (0, captureId, "Drums", linkSlotDone, stemSamples, 48000);
            }

            // Read before judge(), because once a take is sent its bounce file is gone, as the
            // tests check with exists().
            const auto bounce = rig.engine.getResult().file;
            rig.judge();
            return bounce;
        }

        /** Holds every attach of stems until the test releases the hold it returns. */
        std::shared_ptr<FakeVelmoraService::Hold> holdAttach()
        {
            // Replaces the default attach reply, so every later attach blocks on this hold until
            // the test releases it.
            auto held = ServiceTest::jsonReply (200, R"({"result":{}})");
            held.hold = std::make_shared<FakeVelmoraService::Hold>();
            rig.service.setDefaultReply (attachPath, held);
            return held.hold;
        }

        void failNextPresign (int status)
        {
            // As the tests use it, this scripted reply serves only the next presign; later
            // presigns fall back to the handler.
            rig.service.script (ControllerRig::presignPath,
                                ServiceTest::jsonReply (status, R"({"error":{"message":"Unavailable."}})"));
        }

        /** An upload call (presign, finalize, attach, discard) went out with this id token. */
        bool uploadCallCarried (const juce::String& idToken) const
        {
            // Returns true on the first request on any of the four paths whose header is "Bearer "
            // plus the token.
            for (const auto* path :
                 { ControllerRig::presignPath, ControllerRig::finalizePath, attachPath, discardPath })
                for (const auto& request : rig.service.getRequests (path))
                    if (request.getHeader ("Authorization") == "Bearer " + idToken)
                        return true;

            return false;
        }

        juce::String log() const { return rig.readLogLines().joinIntoString ("\n"); }

        juce::StringArray finalizedTrackIds() const
        {
            juce::StringArray ids;

            // Track ids come out in the order the finalize requests were made.
            for (const auto& request : rig.service.getRequests (ControllerRig::finalizePath))
                ids.add (request.getBodyJson()["data"]["trackID"].toString());

            return ids;
        }

        /** Lets the retry's pause pass and the retry run. */
        void waitOutTheRetry()
        {
            rig.tick();
            // Advances the fake clock one millisecond past the first retry delay, so the retry is
            // due on this tick.
            rig.tick ((double) MixvaneController::retryDelaysMs.front() + 1.0);
            ASSERT_TRUE (rig.settle());
        }

        ControllerRig rig;
        AccountSession alice, bob;
        // Atomic because the fake service's handlers increment and read these while the test
        // thread sets them.
        std::atomic<int> nextServiceVersion { 2 };
        std::atomic<bool> holdPresigns { false };
        std::shared_ptr<FakeVelmoraService::Hold> presignHeld = std::make_shared<FakeVelmoraService::Hold>();
    };
} // namespace

TEST_F (TakeUploads, ARetryWaitsForItsOwnAccount)
{
    // A 503 fails only the first presign, so a retry that does run would succeed.
    failNextPresign (503);
    sendExport();
    ASSERT_TRUE (rig.waitForUploader (Uploader::failed));

    rig.accountScope.end();
    rig.accountScope.begin (bob);
    // The retry comes due while bob is signed in.
    waitOutTheRetry();
    rig.tick();
    ASSERT_TRUE (rig.settle());

    EXPECT_FALSE (uploadCallCarried ("token-b")) << "the take went out with another account's token";
    // Still one presign: the retry did not run under bob.
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::presignPath), 1);

    // Its own account signs in again: the retry goes on, as that account.
    rig.accountScope.begin (alice);
    rig.tick();
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    EXPECT_FALSE (uploadCallCarried ("token-b"));
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::finalizePath), 1);
}

TEST_F (TakeUploads, ARetryWaitsWhileNoTrackIsLinked)
{
    failNextPresign (503);
    sendExport();
    ASSERT_TRUE (rig.waitForUploader (Uploader::failed));

    // An empty target means no track is linked while the retry comes due.
    rig.setTarget (TrackTarget {});
    waitOutTheRetry();
    rig.tick();
    ASSERT_TRUE (rig.settle());

    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::presignPath), 1) << "retried to a track no longer linked";
}

TEST_F (TakeUploads, AnUploadInFlightStopsAtItsNextStepWhenTheAccountChanges)
{
    holdPresigns = true;
    sendExport (true);
    // Waits until one presign reply is being held, so the upload is mid-flight when the account
    // changes.
    ASSERT_TRUE (presignHeld->waitForHeld (1, 20000));

    // The presign asked as Alice answers after Bob signed in.
    rig.accountScope.begin (bob);
    presignHeld->release();
    holdPresigns = false;
    ASSERT_TRUE (rig.settle());
    rig.tick();
    ASSERT_TRUE (rig.settle());

    // Nothing stored, no call with bob's token, and the log names the account the take waits for.
    EXPECT_TRUE (rig.getStoredFiles().empty()) << "the bounce was stored while another account was signed in";
    EXPECT_FALSE (uploadCallCarried ("token-b")) << "the take went out with another account's token";
    EXPECT_TRUE (log().contains ("waits for Alice to sign in again")) << log();

    rig.accountScope.begin (alice);
    rig.tick();
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::finalizePath), 1);
    // One finalize and one attach: the resumed upload did not repeat its finished steps.
    EXPECT_EQ (rig.service.getRequestCount (attachPath), 1);
    EXPECT_FALSE (uploadCallCarried ("token-b"));
}

TEST_F (TakeUploads, AQueuedTakeGoesToTheTrackItWasRecordedFor)
{
    failNextPresign (503);
    sendExport();
    ASSERT_TRUE (rig.waitForUploader (Uploader::failed));
    rig.tick();

    sendExport();
    // The second export waits behind the failed one instead of starting.
    ASSERT_EQ (rig.controller.getWaitingBounceCount(), 1);

    // The user picks another track while the panel is not uploading.
    rig.setTarget ({ "artist-1", "project-1", "track-2", "Artist", "Project", "Other song", "" });
    waitOutTheRetry();
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    rig.tick();
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    ASSERT_TRUE (rig.service.waitForRequestCount (ControllerRig::finalizePath, 2, 20000));

    // Both takes finalize to track-1, the track linked when they were recorded, not the track-2
    // picked afterwards.
    EXPECT_EQ (finalizedTrackIds().joinIntoString (" "), "track-1 track-1");
}

TEST_F (TakeUploads, ARejectedSessionHoldsTheQueue)
{
    // As the processor does when the service refuses the session's refresh token as dead.
    rig.client.onSessionRejected = [this] { rig.accountScope.end(); };

    failNextPresign (503);
    sendExport();
    ASSERT_TRUE (rig.waitForUploader (Uploader::failed));
    rig.tick();
    const auto queued = sendExport();
    ASSERT_EQ (rig.controller.getWaitingBounceCount(), 1);

    // The retry's call meets the rejection.
    rig.service.script (ControllerRig::presignPath,
                        ServiceTest::jsonReply (401, R"({"error":{"message":"Expired."}})"));
    // The presign gets 401, then the token refresh gets 400, so the session is rejected and the
    // scope ends.
    rig.service.script ("/v1/token", ServiceTest::jsonReply (400, R"({"error":{"message":"INVALID_REFRESH_TOKEN"}})"));
    waitOutTheRetry();
    ASSERT_FALSE (rig.accountScope.isSignedIn());
    rig.tick();
    rig.tick();

    // The queued take survives the sign-out, and automatic sending is not reported as stopped.
    EXPECT_EQ (rig.controller.getWaitingBounceCount(), 1) << "the queue dropped a take the user did not drop";
    EXPECT_FALSE (log().contains ("automatic sending stopped")) << log();

    // Signed in again as the same account: the first take, then the queued one.
    rig.accountScope.begin (alice);
    rig.tick();
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    rig.tick();
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));

    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::finalizePath), 2);
    // After alice signs in, both takes finish; the queued bounce file is gone because it was sent.
    EXPECT_FALSE (queued.exists()) << "the queued take was never sent";
}

TEST_F (TakeUploads, TryAgainRestartsTheFailedTakeAfterALaterExportWasSent)
{
    // A manual upload that fails for good.
    rig.autoSend = false;
    // A 403 fails the manual send, and the take's phase is then failed rather than waiting for a
    // retry.
    failNextPresign (403);
    ASSERT_TRUE (rig.recordArmed (ControllerRig::framesOf (6.0), 0.5f));
    rig.tick();
    const auto failedTake = rig.controller.getEngineTakeId();
    const auto bounce = rig.engine.getResult().file;
    ASSERT_TRUE (rig.controller.sendTake (failedTake, {}).applied);
    ASSERT_TRUE (rig.waitForUploader (Uploader::failed));
    rig.tick();
    // retryTake takes the run seen at failure along with the take id.
    const auto run = rig.controller.getTake (failedTake).run;
    ASSERT_EQ (rig.controller.getTake (failedTake).phase, MixvaneTake::failed);

    // The next export goes automatically and arrives.
    rig.autoSend = true;
    sendExport();
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    rig.tick();

    const auto retried = rig.controller.retryTake (failedTake, run);

    ASSERT_TRUE (retried.applied) << retried.refusal;
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    // Two finalizes: the later automatic export and the failed take, restarted afterwards.
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::finalizePath), 2);
    EXPECT_FALSE (bounce.exists()) << "the failed take's bounce was never sent";
}

TEST_F (TakeUploads, AVersionWhoseStemsWereRefusedIsNeverReportedUnsent)
{
    // Every attach is refused with 409, so the version finalizes but its stems do not arrive.
    rig.service.setDefaultReply (attachPath, ServiceTest::jsonReply (409, R"({"error":{"message":"Busy."}})"));
    const auto bounce = sendExport (true);
    ASSERT_TRUE (rig.waitForUploader (Uploader::failed));
    ASSERT_TRUE (rig.uploader.isFinalized());
    rig.tick();
    rig.tick();
    ASSERT_TRUE (rig.settle());

    // The log tells of a version without its stems, not of an unsent take, and no failure report
    // is posted.
    EXPECT_FALSE (log().contains ("not sent (Busy.)")) << log();
    EXPECT_TRUE (log().contains ("v2 is in Velmora without its stems (Busy.)")) << log();
    EXPECT_NE (rig.controller.getBlockedReason(), blockedUploadFailed);
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::reportPath), 0) << "a sent version was reported failed";
}

TEST_F (TakeUploads, BackToBackSendsKeepTheirOwnVersions)
{
    sendExport (true);
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    rig.tick();

    // The window is closed: nothing tells the controller the next version's number.
    sendExport (true);
    // The stems archive name is read while the second upload's request is current.
    ASSERT_TRUE (rig.uploader.getRequest().stems.has_value());
    const auto zipName = rig.uploader.getRequest().stems->zipName;
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    rig.tick();

    EXPECT_TRUE (log().contains ("sent automatically as v2")) << log();
    EXPECT_TRUE (log().contains ("sent automatically as v3")) << log();
    // The second send uses v3, from finalize's second reply, in both the log and the archive name.
    EXPECT_EQ (zipName, "Song v3 stems");
}

TEST_F (TakeUploads, AStemsArchiveThatCannotBeWrittenLeavesTheVersionSentAndItsStemsToSendAgain)
{
    // Something in the way where the archive goes, as a full disk refuses it.
    rig.tick();
    const auto captureId = rig.announcedCaptureId();
    // A folder sits at the archive's path, so writing the archive there fails.
    const auto blocker =
        LanecastLink::getTakeFolder (rig.environment.folders, captureId).getChildFile ("Song v2 stems.zip");
    ASSERT_TRUE (blocker.getChildFile ("in the way").create());

    sendExport (true);
    ASSERT_TRUE (rig.waitForUploader (Uploader::failed));
    // The upload fails after finalize, so the version is already on the service.
    ASSERT_TRUE (rig.uploader.isFinalized());
    rig.tick();
    rig.tick();
    ASSERT_TRUE (rig.settle());

    EXPECT_FALSE (log().contains ("not sent (")) << log();
    EXPECT_TRUE (log().contains ("v2 is in Velmora without its stems (The stems couldn't be prepared")) << log();
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::reportPath), 0) << "a sent version was reported failed";

    // Room again: the stems go with the same version.
    ASSERT_TRUE (blocker.deleteRecursively());
    const auto take = rig.controller.getUploadTakeId();
    // Retrying the same take after the folder is removed sends only the stems: the attach succeeds
    // and there is still one finalize.
    const auto retried = rig.controller.retryTake (take, rig.controller.getTake (take).run);
    ASSERT_TRUE (retried.applied) << retried.refusal;
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    EXPECT_TRUE (rig.uploader.isAttached());
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::finalizePath), 1);
}

TEST_F (TakeUploads, TheStemsLineIsWrittenWhenTheStemsAreAttached)
{
    const auto attachHeld = holdAttach();

    sendExport (true);
    // With attach held, the upload stays in attachingStems.
    ASSERT_TRUE (rig.waitForUploader (Uploader::attachingStems));
    rig.tick();

    // The stems line must not be written before the attach answers.
    EXPECT_FALSE (log().contains ("with 1 stems")) << "the stems were logged before they arrived:\n" << log();

    attachHeld->release();
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    rig.tick();

    EXPECT_TRUE (log().contains ("v2 arrived with 1 stems")) << log();
}

TEST_F (TakeUploads, AVersionLeftWithoutItsStemsIsNamedAtTheNextStart)
{
    const auto attachHeld = holdAttach();

    sendExport (true);
    ASSERT_TRUE (rig.waitForUploader (Uploader::attachingStems));
    const auto takeFolder = rig.uploader.getRequest().stems->zipFile.getParentDirectory();

    // The process dies here: nothing ends the upload. The plug-in of the next start looks a while later.
    rig.environment.clock.advance ((double) UploadQueue::unfinishedAbandonedMs + 1.0);
    CaptureEngine engine { 10.0, rig.environment };
    Uploader uploader { rig.client, rig.pool, rig.environment };
    LanecastLink::MixSide link { rig.environment };
    std::atomic<bool> autoSend { true };
    // A second controller on the same environment, account scope and target stands for the
    // plug-in's next start.
    MixvaneController nextStart { rig.environment, engine, uploader, link, rig.accountScope, autoSend, rig.target };
    // Its timer is stopped and its callback is called twice by hand, so the checks run at a known
    // point.
    nextStart.stopTimer();
    nextStart.timerCallback();
    nextStart.timerCallback();

    // The log names the version, the song and the take folder where its stems remain.
    EXPECT_TRUE (log().contains ("v2 of Song arrived without its stems")) << log();
    EXPECT_TRUE (log().contains (takeFolder.getFullPathName())) << log();
    EXPECT_FALSE (log().contains ("with 1 stems")) << log();
    attachHeld->release();
}
