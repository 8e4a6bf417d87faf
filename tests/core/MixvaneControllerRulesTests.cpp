/*
 * Tests how the controller judges a finished capture: whether it is sent automatically, kept as a
 * held take for review, or deleted, and which reason and log text it reports. Each test builds a
 * ControllerRig and records sends instead of uploading them. It then makes a capture, either by an
 * offline export (renderExport, then endRender) or by an armed recording (recordArmed), and calls
 * judge or tick. The checks cover the blocked reason, the requests sent, the file on disk and the
 * engine state. Storage limits, stem-export cooldown, discards and lost audio each get their own
 * cases.
 */
#include "tests/core/ControllerRig.h"
#include "tests/support/HeldCaptureWriters.h"
#include "tests/support/NamedAfterCase.h"

#include <filesystem>

namespace
{
    // One row of the sending-rules table: how the capture is made, its length and level, the
    // approval setting, and the expected reason, text, send and fate of the file.
    struct RuleCase
    {
        const char* name;
        // True makes the capture by an offline export, false by an armed real-time recording.
        bool byExport;
        // Length in seconds, turned into frames by ControllerRig::framesOf.
        double seconds;
        // Level of the fed audio; 0 gives a silent capture.
        float level;
        bool forApproval;
        // Expected getBlockedReason; blockedNone for a capture that goes out.
        int reason;
        // Expected blockedReasonText; empty when nothing blocks the send.
        const char* text;
        bool sent;
        // Whether the bounce file still exists once the capture has been judged.
        bool fileKept;
    };

    class SendingRules : public testing::TestWithParam<RuleCase>
    {
    };
} // namespace

TEST_P (SendingRules, ReasonTextAndWhatHappensToTheCapture)
{
    const auto& rule = GetParam();
    ControllerRig rig;
    rig.recordSends();

    if (rule.byExport)
    {
        rig.renderExport (ControllerRig::framesOf (rule.seconds), rule.level);
        // Only a render that ends cleanly leaves a result for the controller to judge.
        ASSERT_TRUE (rig.endRender());
    }
    else
    {
        ASSERT_TRUE (rig.recordArmed (ControllerRig::framesOf (rule.seconds), rule.level));
    }

    // Taken before judging, so the path can still be checked after a deletion.
    const auto file = rig.engine.getResult().file;
    ASSERT_TRUE (file.existsAsFile());

    // The editor links a project in which the account is a collaborator after the render started.
    rig.controller.forApproval = rule.forApproval;
    // Judged after forApproval changes, so the rule in force at judging time decides, not the one
    // at capture time.
    rig.judge();

    EXPECT_EQ (rig.controller.getBlockedReason(), rule.reason);
    EXPECT_EQ (rig.controller.blockedReasonText(), juce::String (rule.text));
    // A capture yields at most one request.
    EXPECT_EQ (rig.sent.size(), rule.sent ? 1u : 0u);
    EXPECT_EQ (file.existsAsFile(), rule.fileKept);
    // Every case expects handled to be set, whether the capture was sent, kept or deleted.
    EXPECT_TRUE (rig.controller.handled);

    // Every capture leaves the engine for the next export: kept for review, it waits as a held take.
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
    // Only a file that is kept and not sent becomes the held take in snapshot slot 0.
    EXPECT_EQ (rig.controller.getSnapshot (0).held.result.file == file, rule.fileKept && ! rule.sent);

    // Cases that go out write no refusal line, so only blocked ones are checked in the log.
    if (rule.reason != blockedNone)
    {
        EXPECT_TRUE (
            rig.readLogLines().joinIntoString ("\n").contains ("not sent automatically: " + juce::String (rule.text)));
    }
}

// 4.9 s is deleted while exactly 5.0 s is sent, so the limit includes 5 s. Silence is kept for
// review when armed but deleted when exported. The 1 s silent approval case reports approval, so
// that reason wins over length and silence. A 1 s armed capture is sent, so length is only checked
// for exports here.
INSTANTIATE_TEST_SUITE_P (
    MixvaneController, SendingRules,
    testing::Values (RuleCase { "ExportOf4Point9SecondsIsDeleted", true, 4.9, 0.5f, false, blockedTooShort,
                                "Export shorter than 5 s: not sent to Velmora", false, false },
                     RuleCase { "ExportOfExactly5SecondsIsSent", true, 5.0, 0.5f, false, blockedNone, "", true, true },
                     RuleCase { "SilentArmCaptureStaysForReview", false, 6.0, 0.0f, false, blockedSilent,
                                "Silent bounce: not sent automatically", false, true },
                     RuleCase { "SilentExportIsDeleted", true, 6.0, 0.0f, false, blockedSilent,
                                "Silent bounce: not sent automatically", false, false },
                     RuleCase { "ShortSilentCollaboratorExportWaitsForApproval", true, 1.0, 0.0f, true,
                                blockedForApproval, "Collaborators send for approval: this bounce waits in Review",
                                false, true },
                     RuleCase { "ShortArmCaptureIsSent", false, 1.0, 0.5f, false, blockedNone, "", true, true }),
    NamedAfterCase());

// Checks the fields of an automatic request and the last two lines it logs.
TEST (MixvaneControllerRules, SentRequestCarriesTargetLabelAndLogLine)
{
    ControllerRig rig;
    rig.recordSends();
    // nextVersion 4 must give the label "v4" in both the request and the log.
    rig.controller.nextVersion = 4;
    rig.controller.orderIndex = 7;

    TrackTarget newTrack;
    newTrack.artistId = "artist-1";
    newTrack.projectId = "project-1";
    newTrack.trackTitle = "Fresh";
    // A target for a new track: its title travels as newTrackTitle.
    rig.setTarget (newTrack);

    rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
    ASSERT_TRUE (rig.endRender());
    rig.judge();

    ASSERT_EQ (rig.sent.size(), 1u);
    const auto& request = rig.sent.front();
    EXPECT_EQ (request.file, rig.engine.getResult().file);
    EXPECT_EQ (request.newTrackTitle, "Fresh");
    EXPECT_EQ (request.orderIndex, 7);
    EXPECT_EQ (request.versionLabel, "v4");
    EXPECT_TRUE (request.automatic);
    // No stems were published for this take, so the request carries none.
    EXPECT_FALSE (request.stems.has_value());
    EXPECT_TRUE (request.file.existsAsFile());

    const auto lines = rig.readLogLines();
    ASSERT_GE (lines.size(), 2);
    // endsWith skips whatever prefix each log line carries. The record line must come just before
    // the send line.
    EXPECT_TRUE (lines[lines.size() - 2].endsWith ("  recorded 6.0 s, started by offline flag"));
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("  sent automatically as v4"));
}

// Zero or negative nextVersion gives the generic label, a positive one gives "v" and the number.
// Approval gives "a new version" whatever the number.
TEST (MixvaneControllerRules, VersionLabels)
{
    ControllerRig rig;

    struct LabelCase
    {
        int nextVersion;
        bool forApproval;
        const char* label;
    };

    // One rig serves every case, since versionLabel depends only on the two fields set each round.
    for (const auto& labelCase :
         { LabelCase { 0, false, "the next version" }, LabelCase { -2, false, "the next version" },
           LabelCase { 12, false, "v12" }, LabelCase { 12, true, "a new version" } })
    {
        rig.controller.nextVersion = labelCase.nextVersion;
        rig.controller.forApproval = labelCase.forApproval;
        EXPECT_EQ (rig.controller.versionLabel(), juce::String (labelCase.label));
    }
}

TEST (MixvaneControllerRules, DawStemExportIsDeletedAndCoolsDownArming)
{
    ControllerRig rig;
    rig.recordSends();

    rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
    ASSERT_TRUE (rig.endRender());
    const auto firstFile = rig.engine.getResult().file;
    // A tick with the default step, leaving the next offline pass inside the settle time.
    rig.tick();

    // The DAW's next offline pass starts within the settle time: the first capture is a stem.
    rig.feed (ControllerRig::blockFrames, true, true, 0.5f);
    rig.tick();

    // The second pass marks the first capture as a stem export rather than a bounce.
    EXPECT_EQ (rig.controller.getBlockedReason(), blockedStemExport);
    EXPECT_EQ (rig.controller.blockedReasonText(), "Stem export from your DAW: not sent to Velmora");
    EXPECT_FALSE (firstFile.existsAsFile());
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);

    // Nothing is armed while passes keep coming, nor within 3 s of the last one.
    for (int block = 0; block < 20; ++block)
    {
        // Blocks keep arriving as offline passes while the clock is only ticked by zero, so the
        // cooldown never runs out.
        rig.feed (ControllerRig::blockFrames, true, true, 0.5f, 100.0);
        rig.tick (0.0);
        EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
        EXPECT_EQ (rig.announcedCaptureId(), 0);
    }

    rig.feed (ControllerRig::blockFrames, false, false, 0.0f, 0.0);
    // Exactly 3000 ms after the last pass is not yet past the cooldown.
    rig.tick (3000.0);
    EXPECT_EQ (rig.announcedCaptureId(), 0);
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);

    // One more millisecond passes it, and a new capture is announced.
    rig.tick (1.0);
    EXPECT_NE (rig.announcedCaptureId(), 0);
    // Neither the stem export nor the re-arm sends anything.
    EXPECT_TRUE (rig.sent.empty());
}

// Room is the limit minus the amount used: 10,000,000,000 − 9,500,000,000 = 500,000,000 bytes. The
// 600,000,000-byte bounce does not fit, so it is refused, kept and reported once.
TEST (MixvaneControllerRules, NotEnoughStorageKeepsTheCaptureAndReportsIt)
{
    ControllerRig rig;
    rig.recordSends();
    rig.controller.storage.unlimited = false;
    rig.controller.storage.bytesUsed = 9'500'000'000;
    rig.controller.storage.storageLimit = 10'000'000'000;

    rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
    ASSERT_TRUE (rig.endRender());

    // A bounce of 600,000,000 bytes; sparse, so the test writes almost nothing.
    const auto file = rig.engine.getResult().file;
    // The file is extended after endRender, so the storage check reads the file's size on disk.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), 600'000'000);

    rig.judge();

    EXPECT_EQ (rig.controller.getBlockedReason(), blockedStorage);
    // Megabytes here are 1,000,000 bytes: 600,000,000 shows as 600 MB and 500,000,000 as 500 MB.
    EXPECT_EQ (rig.controller.blockedReasonText(), "Not enough storage: 600 MB needed, 500 MB left");
    EXPECT_EQ (rig.controller.getNeededBytes(), 600'000'000);
    EXPECT_TRUE (rig.sent.empty());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (rig.controller.getSnapshot (0).held.result.file, file);

    // The report goes to the service off the calling thread, so the test waits up to 60,000 ms for
    // it.
    ASSERT_TRUE (rig.service.waitForRequestCount (ControllerRig::reportPath, 1, 60000));
    const auto report = rig.service.getRequests (ControllerRig::reportPath).front().getBodyJson()["data"];
    // The artist, project, track and title come from the rig's default target.
    EXPECT_EQ (
        juce::JSON::toString (report, true),
        R"({"reason": "storage", "artistID": "artist-1", "projectID": "project-1", "trackID": "track-1", "trackTitle": "Song", "neededBytes": 600000000})");

    // Judged once: later ticks neither send nor report again.
    rig.tick (1000.0);
    // Settling first lets any late second report arrive before the count is taken.
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (rig.service.getRequestCount (ControllerRig::reportPath), 1);
}

// With the account unknown and its lookup failing with 503, the storage figures would leave no
// room, yet the capture is sent unchecked.
TEST (MixvaneControllerRules, UnknownAccountSendsWithoutStorageCheck)
{
    ControllerRig rig;
    rig.recordSends();
    rig.controller.storage.accountKnown = false;
    rig.controller.storage.unlimited = false;
    rig.controller.storage.bytesUsed = 10'000'000'000;
    rig.controller.storage.storageLimit = 0;
    rig.service.setDefaultReply (ControllerRig::accountPath,
                                 ServiceTest::jsonReply (503, R"({"error":{"message":"Down"}})"));

    rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
    ASSERT_TRUE (rig.endRender());
    rig.judge();

    EXPECT_EQ (rig.controller.getBlockedReason(), blockedNone);
    EXPECT_EQ (rig.sent.size(), 1u);
}

// limit − used with int64 max used and int64 min limit would overflow. The test expects a refusal,
// not room that wraps around to a large positive number.
TEST (MixvaneControllerRules, StorageFiguresThatOverflowDoNotWrapIntoRoom)
{
    ControllerRig rig;
    rig.recordSends();
    rig.controller.storage.unlimited = false;
    rig.controller.storage.bytesUsed = std::numeric_limits<juce::int64>::max();
    rig.controller.storage.storageLimit = std::numeric_limits<juce::int64>::min();

    rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
    ASSERT_TRUE (rig.endRender());
    rig.judge();

    EXPECT_EQ (rig.controller.getBlockedReason(), blockedStorage);
    EXPECT_TRUE (rig.controller.blockedReasonText().endsWith (", 1 MB left"));
    EXPECT_TRUE (rig.sent.empty());
}

TEST (MixvaneControllerRules, DiscardsDeleteTheBounceAndItsTake)
{
    for (const auto viaUpload : { false, true })
    {
        ControllerRig rig;
        // Without auto-send the capture is not sent on its own and stays to be discarded.
        rig.autoSend = false;
        rig.recordSends();
        // Take 77 has a file in its folder, so each discard path shows whether it removes that
        // folder.
        rig.link.currentCaptureId = 77;
        const auto takeFolder = LanecastLink::getTakeFolder (rig.environment.folders, 77);
        ASSERT_TRUE (takeFolder.getChildFile ("slot-0.wav").create());

        ASSERT_TRUE (rig.recordArmed (ControllerRig::framesOf (1.0), 0.5f));
        const auto file = rig.engine.getResult().file;
        rig.tick();

        if (viaUpload)
        {
            // A manual upload that failed; the panel discards it.
            rig.controller.onSend = [&rig] (const Uploader::Request& request) { rig.uploader.start (request); };
            rig.service.setDefaultReply (ControllerRig::presignPath,
                                         ServiceTest::jsonReply (403, R"({"error":{"message":"No."}})"));
            ASSERT_TRUE (rig.controller.send ({}, false));
            // The upload must have failed before discardUpload is called.
            ASSERT_TRUE (rig.waitForUploader (Uploader::failed));
            rig.controller.discardUpload();
            EXPECT_EQ (rig.uploader.getState(), Uploader::idle);
        }
        else
        {
            rig.controller.discardCapture();
        }

        // The streamed value tells which path failed.
        EXPECT_FALSE (file.exists()) << viaUpload;
        EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle) << viaUpload;
        EXPECT_EQ (rig.link.currentCaptureId, 0) << viaUpload;
        // Only the direct discard of the capture removes the take folder.
        EXPECT_EQ (takeFolder.exists(), viaUpload)
            << "the upload carried no stems, so its take folder is not its to delete";
    }
}

namespace
{
    // One lost-audio case: whether the bounce overflows, how many samples the Drums stem dropped,
    // and the expected describeLostAudio text.
    struct LostAudioCase
    {
        const char* name;
        bool bounceLosesAudio;
        // Passed to publishStem for Drums; 0 means the stem lost nothing.
        juce::uint32 stemDroppedSamples;
        const char* told;
    };

    class LostAudio : public testing::TestWithParam<LostAudioCase>
    {
    };
} // namespace

// A bounce whose FIFO overflowed, or a stem that did, is not the version the user rendered: the log says
// how much of what was lost, and the take waits in review instead of going out as the next version.
TEST_P (LostAudio, TheTakeIsToldAndWaitsForReview)
{
    const auto& lost = GetParam();
    ControllerRig rig;
    rig.recordSends();
    rig.tick();

    // The user's take of a playback, with stems.
    const auto takeId = rig.link.startManualTake();
    rig.engine.arm();

    {
        // A writer that cannot keep up with a real-time capture: blocks beyond the 10 s FIFO are dropped.
        HeldCaptureWriters held;
        // 12 s overruns the 10 s FIFO; 6 s fits.
        const auto seconds = lost.bounceLosesAudio ? 12.0 : 6.0;

        // Fed block by block at real-time pace while the writers are held, so the FIFO fills.
        for (juce::int64 done = 0; done < ControllerRig::framesOf (seconds); done += ControllerRig::blockFrames)
            rig.feed (ControllerRig::blockFrames, true, false, 0.5f, ControllerRig::realTimeBlockMs);
    }

    ASSERT_NE (takeId, 0);
    rig.publishStem (0, takeId, "Drums", linkSlotDone, ControllerRig::framesOf (6.0), (int) ControllerRig::sampleRate,
                     0, lost.stemDroppedSamples);
    rig.publishStem (1, takeId, "Bass", linkSlotDone, ControllerRig::framesOf (6.0), (int) ControllerRig::sampleRate);
    ASSERT_TRUE (rig.endRender());
    // droppedAudio must be true exactly when the bounce overran.
    ASSERT_EQ (rig.engine.getResult().droppedAudio, lost.bounceLosesAudio);

    rig.judge();
    // An extra tick after judging shows the held take is not sent later.
    rig.tick();

    EXPECT_TRUE (rig.sent.empty()) << "sent with audio missing";
    EXPECT_EQ (rig.controller.getBlockedReason(), blockedLostAudio);
    EXPECT_EQ (rig.controller.blockedReasonText(), "Audio was lost while recording: this bounce waits in Review");
    const auto held = rig.controller.getSnapshot (0).held;
    EXPECT_EQ (held.phase, MixvaneTake::review) << "the take left its review";
    EXPECT_EQ (held.result.file, rig.engine.getResult().file);
    // The described loss must match the held take's figures.
    EXPECT_EQ (rig.controller.describeLostAudio (held), lost.told);

    const auto log = rig.readLogLines().joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("  audio was lost while recording: " + juce::String (lost.told))) << log;
    EXPECT_TRUE (log.contains ("  not sent automatically: Audio was lost while recording: this bounce waits in Review"))
        << log;
    EXPECT_FALSE (log.contains ("sent automatically as")) << log;
}

// At 48,000 frames a second, 201 dropped blocks of 480 frames are 96,480 frames, shown as 2.0 s.
// For the Drums stem, 1200 samples are 25 ms and 72,000 samples are 1.5 s.
INSTANTIATE_TEST_SUITE_P (
    MixvaneController, LostAudio,
    testing::Values (
        // 999 blocks of 480 frames fit the FIFO of 480,000 frames; the other 201 of 12 seconds are dropped.
        LostAudioCase { "BounceOverflowed", true, 0, "2.0 s of the bounce" },
        LostAudioCase { "StemOverflowed", false, 1200, "25 ms of the stem Drums" },
        LostAudioCase { "Both", true, 72000, "2.0 s of the bounce, 1.5 s of the stem Drums" }),
    NamedAfterCase());
