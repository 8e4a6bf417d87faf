/*
 * Runs automatic sends through the real uploader against a fake service whose presign requests
 * fail, and checks the controller's retry schedule of 30, 120 and 600 s. The tests cover when it
 * gives up, blocks and reports, what it writes to the export log, and how exports made meanwhile
 * wait and then follow in order. The AutomaticUpload fixture sets the failing replies in SetUp;
 * sendExport records one export and waits for its first failure, and retriesAfter checks that a
 * retry leaves exactly at the end of its delay.
 */
#include "tests/core/ControllerRig.h"

namespace
{
    // The failure text for a connection that closes at once, as it shows in blocked reasons and
    // log lines.
    constexpr const char* cantReach = "Can't reach Velmora. Check your internet connection.";

    /** An automatic send whose uploads go through the real uploader to the fake service. */
    class AutomaticUpload : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Every presign closes the connection unless a test scripts other replies or calls
            // answerPresigns; finalize always answers version 2, not pending.
            rig.service.setDefaultReply (ControllerRig::presignPath,
                                         ServiceTest::behaviourReply (FakeVelmoraService::Behaviour::closeAtOnce));
            rig.service.setDefaultReply (
                ControllerRig::finalizePath,
                ServiceTest::jsonReply (200, R"({"result":{"versionNumber":2,"pending":false}})"));
        }

        void sendExport()
        {
            rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
            ASSERT_TRUE (rig.endRender());
            rig.judge();
            // The first attempt has failed by the time this returns, so each test begins with one
            // presign sent.
            ASSERT_TRUE (rig.waitForUploader (Uploader::failed));
        }

        /** The service answers again, with an address that the rig's storage takes. */
        void answerPresigns()
        {
            const auto answer = R"({"result":{"uploadURL":"http://127.0.0.1:1/put","requiredHeaders":{}}})";
            rig.service.setDefaultReply (ControllerRig::presignPath, ServiceTest::jsonReply (200, answer));
        }

        int presignCount() const { return rig.service.getRequestCount (ControllerRig::presignPath); }

        /** Lets the scheduled delay pass; true when the retry went out exactly at its end. */
        bool retriesAfter (juce::uint32 delayMs)
        {
            const auto before = presignCount();
            // The first tick lets the controller schedule the retry; delayMs - 1 more must send
            // nothing, and the last millisecond must send exactly one that fails again.
            rig.tick();
            rig.tick (delayMs - 1);

            // Settling first makes sure a presign sent too early has been counted before the
            // check.
            if (! rig.settle())
                return false;

            if (presignCount() != before)
                return false;

            rig.tick (1.0);
            return rig.service.waitForRequestCount (ControllerRig::presignPath, before + 1, 60000) &&
                   rig.waitForUploader (Uploader::failed);
        }

        juce::StringArray retryLines() const
        {
            juce::StringArray lines;

            // Keeps only retry lines, cut after the format tag so that time and host drop out of
            // the comparison.
            for (const auto& line : rig.readLogLines())
                if (line.contains ("  the upload failed ("))
                    lines.add (line.fromFirstOccurrenceOf ("VST3  ", false, false));

            return lines;
        }

        ControllerRig rig;
    };
} // namespace

// Three retries make four presigns in all; the tick after the fourth failure blocks with
// blockedUploadFailed and sends one report with reason failed and neededBytes 0.
TEST_F (AutomaticUpload, NoAnswerFourTimesRetriesOnScheduleThenGivesUp)
{
    sendExport();
    ASSERT_EQ (presignCount(), 1);

    EXPECT_TRUE (retriesAfter (30000));
    EXPECT_TRUE (retriesAfter (120000));
    EXPECT_TRUE (retriesAfter (600000));

    rig.tick();
    EXPECT_EQ (rig.controller.getBlockedReason(), blockedUploadFailed);
    EXPECT_EQ (rig.controller.blockedReasonText(), "The bounce couldn't be sent: " + juce::String (cantReach));

    ASSERT_TRUE (rig.service.waitForRequestCount (ControllerRig::reportPath, 1, 60000));
    const auto report = rig.service.getRequests (ControllerRig::reportPath).front().getBodyJson()["data"];
    EXPECT_EQ (report["reason"].toString(), "failed");
    EXPECT_EQ ((juce::int64) report["neededBytes"], 0);

    // Given up once: no further retry, report or line.
    rig.tick (MixvaneController::retryDelaysMs.back() * 2);
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (presignCount(), 4);
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::reportPath), 1);

    const auto prefix = "the upload failed (" + juce::String (cantReach) + "), trying again in ";
    EXPECT_EQ (retryLines(), juce::StringArray (prefix + "30 s", prefix + "120 s", prefix + "600 s"));
    EXPECT_TRUE (rig.readLogLines().strings.getLast().endsWith (
        "  not sent automatically: The bounce couldn't be sent: " + juce::String (cantReach)));

    // The failed upload and its bounce stay for the capture panel; the log says where.
    const auto file = rig.uploader.getRequest().file;
    EXPECT_TRUE (file.existsAsFile());
    const auto unsentLine =
        "  not sent (" + juce::String (cantReach) + "): the bounce stays in " + file.getFullPathName();
    EXPECT_TRUE (rig.readLogLines().joinIntoString ("\n").contains (unsentLine));
}

TEST_F (AutomaticUpload, ServerErrorOnTheSecondRetrySchedulesTheThirdAfterTenMinutes)
{
    // Scripted replies are used one per request, in order: the first attempt closes, the first
    // retry gets 429, the second 503.
    rig.service.script (ControllerRig::presignPath,
                        ServiceTest::behaviourReply (FakeVelmoraService::Behaviour::closeAtOnce));
    rig.service.script (ControllerRig::presignPath,
                        ServiceTest::jsonReply (429, R"({"error":{"message":"Slow down."}})"));
    rig.service.script (ControllerRig::presignPath,
                        ServiceTest::jsonReply (503, R"({"error":{"message":"Unavailable."}})"));

    sendExport();
    EXPECT_TRUE (retriesAfter (30000));
    EXPECT_EQ (rig.uploader.getCode(), 429);
    EXPECT_TRUE (retriesAfter (120000));
    EXPECT_EQ (rig.uploader.getCode(), 503);

    // Server errors keep the schedule, so after the 503 the third retry is set 600 s out and
    // nothing is blocked yet.
    rig.tick();
    EXPECT_EQ (retryLines().strings.getLast(), "the upload failed (Unavailable.), trying again in 600 s");
    EXPECT_EQ (rig.controller.getBlockedReason(), blockedNone);
}

TEST_F (AutomaticUpload, RefusalIsGivenUpAtOnce)
{
    // A 403 is a refusal: no retry, the service's message becomes the blocked reason, and one
    // report goes out.
    rig.service.script (ControllerRig::presignPath,
                        ServiceTest::jsonReply (403, R"({"error":{"message":"Not yours."}})"));

    sendExport();
    rig.tick();
    EXPECT_EQ (rig.controller.getBlockedReason(), blockedUploadFailed);
    EXPECT_EQ (rig.controller.blockedReasonText(), "The bounce couldn't be sent: Not yours.");
    EXPECT_TRUE (rig.service.waitForRequestCount (ControllerRig::reportPath, 1, 60000));

    rig.tick (MixvaneController::retryDelaysMs.front() + 1);
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (presignCount(), 1);
    EXPECT_TRUE (retryLines().isEmpty());
}

TEST_F (AutomaticUpload, StemsArchiveFailureIsGivenUpAtOnce)
{
    answerPresigns();

    // The tick announces the take id that the export's stem is then published under.
    rig.tick();
    const auto takeId = rig.announcedCaptureId();
    rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
    ASSERT_TRUE (rig.endRender());

    // A stem that says it is done, but whose file is no WAV: the archive cannot be built.
    const auto stemFile = LanecastLink::getSlotFile (rig.environment.folders, takeId, 0);
    ASSERT_TRUE (stemFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (stemFile.replaceWithText ("not audio"));
    rig.publishStem (0, takeId, "Bass", linkSlotDone, 1000, 48000);

    // The version itself is finalized as v2, then building the stems archive fails on the file
    // that is no WAV.
    rig.judge();
    ASSERT_TRUE (rig.waitForUploader (Uploader::failed));
    ASSERT_EQ (rig.uploader.getCode(), Uploader::stemZipFailureCode);

    rig.tick();

    // The version arrived before its stems failed: it is not a bounce that couldn't be sent.
    EXPECT_NE (rig.controller.getBlockedReason(), blockedUploadFailed);
    EXPECT_TRUE (rig.readLogLines().joinIntoString ("\n").contains ("v2 is in Velmora without its stems ("));
    // Past the first retry delay the uploader still sits in failed, with no retry line written.
    rig.tick (MixvaneController::retryDelaysMs.front() + 1);
    EXPECT_EQ (rig.uploader.getState(), Uploader::failed);
    EXPECT_TRUE (retryLines().isEmpty());
}

TEST_F (AutomaticUpload, ManualUploadIsNeitherRetriedNorReported)
{
    // Silent audio (level 0) makes the controller hold the take as blockedSilent instead of
    // sending it.
    ASSERT_TRUE (rig.recordArmed (ControllerRig::framesOf (2.0), 0.0f));
    rig.judge();
    ASSERT_EQ (rig.controller.getBlockedReason(), blockedSilent);

    const auto take = rig.controller.getSnapshot (0).held.id;
    const auto bounce = rig.engine.getResult().file;
    // Sent from the panel, the upload fails once and is then left to the user.
    ASSERT_TRUE (rig.controller.sendTake (take, "from the panel").applied);
    ASSERT_TRUE (rig.waitForUploader (Uploader::failed));

    rig.tick();
    // Past even the longest retry delay: still one presign and no report.
    rig.tick (MixvaneController::retryDelaysMs.back() + 1);
    ASSERT_TRUE (rig.settle());

    EXPECT_EQ (presignCount(), 1);
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::reportPath), 0);
    EXPECT_EQ (rig.controller.getBlockedReason(), blockedSilent);

    // The take waits for the user's Try again or Discard, its bounce kept; the engine records the next.
    EXPECT_EQ (rig.controller.getTake (take).phase, MixvaneTake::failed);
    EXPECT_EQ (rig.uploader.getRequest().file, bounce);
    EXPECT_TRUE (bounce.existsAsFile());
}

TEST_F (AutomaticUpload, ExportsWhileARetryIsScheduledAreRecordedAndSentInOrder)
{
    sendExport();
    const auto firstFile = rig.uploader.getRequest().file;
    rig.tick();

    // Two more exports while the first one waits for its retry: the engine records both.
    std::vector<juce::File> files { firstFile };

    // Each later export is recorded and judged while the first waits; it waits too, counted, while
    // the uploader keeps the first request for its retry.
    for (int later = 0; later < 2; ++later)
    {
        rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
        ASSERT_TRUE (rig.endRender()) << later;
        files.push_back (rig.engine.getResult().file);
        rig.judge();

        EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle) << later;
        EXPECT_EQ (rig.controller.getWaitingBounceCount(), later + 1);
        EXPECT_EQ (rig.uploader.getRequest().file, firstFile) << "the retry keeps its upload";
    }

    EXPECT_EQ (presignCount(), 1);

    // The service answers again: the retry goes first, then the waiting versions in the order they were made.
    answerPresigns();
    // The tick reaches the first retry time, so the first upload now succeeds and the two waiting
    // ones follow.
    rig.tick (MixvaneController::retryDelaysMs.front());

    // Each finalize must land before the next tick, which starts the next waiting upload.
    for (int finished = 1; finished <= 3; ++finished)
    {
        ASSERT_TRUE (rig.waitForUploader (Uploader::done)) << finished;
        ASSERT_EQ (rig.service.getRequestCount (ControllerRig::finalizePath), finished);
        rig.tick();
    }

    // The fake storage received the files in the order the exports were made.
    EXPECT_EQ (rig.getStoredFiles(), files);
    EXPECT_EQ (rig.controller.getWaitingBounceCount(), 0);
    EXPECT_EQ (rig.controller.getBlockedReason(), blockedNone);

    for (const auto& file : files)
        EXPECT_FALSE (file.exists()) << "a sent bounce stays on disk: " << file.getFullPathName();

    // Three recorded exports, two that waited and three sent lines: the first upload never waited.
    int recorded = 0, waited = 0, sentLines = 0;

    for (const auto& line : rig.readLogLines())
    {
        recorded += line.contains ("  recorded 6.0 s, started by ") ? 1 : 0;
        waited += line.endsWith ("  waiting for the upload before it; sent when that is done") ? 1 : 0;
        sentLines += line.contains ("  sent automatically as ") ? 1 : 0;
    }

    EXPECT_EQ (recorded, 3);
    EXPECT_EQ (waited, 2);
    EXPECT_EQ (sentLines, 3);

    // The first arrived as v2 (as every one does here): the ones after it follow it, though nothing told
    // the controller.
    const auto log = rig.readLogLines().joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("  sent automatically as the next version\n")) << log;
    EXPECT_TRUE (log.contains ("  sent automatically as v3\n")) << log;
}

TEST_F (AutomaticUpload, WaitingBounceThatCannotBeSentIsNamedInTheLog)
{
    sendExport();
    rig.tick();

    rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
    ASSERT_TRUE (rig.endRender());
    const auto waitingFile = rig.engine.getResult().file;
    rig.judge();
    ASSERT_EQ (rig.controller.getWaitingBounceCount(), 1);

    // The user turns automatic sending off while the first upload waits; its retry still gets through.
    rig.autoSend = false;
    answerPresigns();
    rig.tick (MixvaneController::retryDelaysMs.front());
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    rig.tick();

    EXPECT_EQ (rig.controller.getWaitingBounceCount(), 0);
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::finalizePath), 1);
    // The unsent bounce stays on disk, and the last log line names its path.
    EXPECT_TRUE (waitingFile.existsAsFile());
    const auto unsentLine =
        "  not sent (automatic sending stopped): the bounce stays in " + waitingFile.getFullPathName();
    EXPECT_TRUE (rig.readLogLines().strings.getLast().endsWith (unsentLine));
}

TEST_F (AutomaticUpload, RetryTimesSurviveTheCounterWrapping)
{
    // The clock starts 10 s before the 32-bit millisecond counter wraps, so the 30 s retry falls
    // after the wrap.
    rig.environment.clock.set ((double) std::numeric_limits<juce::uint32>::max() - 10000.0);
    // The token expiry moves with the clock so the session is still valid an hour past the new
    // time.
    rig.session.idTokenExpiry = rig.environment.clock.currentTimeMillis() + 3600 * 1000;
    rig.link.heartbeat();
    sendExport();
    EXPECT_TRUE (retriesAfter (30000));
    // The counter now sits below 30000, which proves the wait crossed the wrap and the retry still
    // came on time.
    EXPECT_LT (rig.environment.clock.getMillisecondCounter(), 30000u) << "the wait did not cross the wrap";
}

TEST_F (AutomaticUpload, FinishedUploadRefreshesTheAccountAtTheNextTick)
{
    answerPresigns();

    rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
    ASSERT_TRUE (rig.endRender());
    const auto file = rig.engine.getResult().file;
    rig.judge();
    // A finished upload deletes its bounce file.
    ASSERT_TRUE (rig.waitForUploader (Uploader::done));
    EXPECT_FALSE (file.exists());

    const auto before = rig.service.getRequestCount (ControllerRig::accountPath);
    // The tick after the finished upload asks for the account once; a second tick sends no further
    // request.
    rig.tick();
    EXPECT_TRUE (rig.service.waitForRequestCount (ControllerRig::accountPath, before + 1, 60000));
    ASSERT_TRUE (rig.settle());

    rig.tick();
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::accountPath), before + 1);
}
