/*
 * Tests how the controller gathers the stems that per-track instances recorded into a take. It
 * covers waiting for a stem still recording, which stems go into the upload plan, how the archive
 * is named, and what a send writes and logs. The StemTake fixture announces a take id with a tick,
 * renders an export into it and checks that the take is still current. writeStemFiles then puts
 * placeholder slot files, and optional JSON sidecars, where the controller looks for them. The
 * last two tests check which of two instances linked to one track may send.
 */
#include "tests/core/ControllerRig.h"

#include "mixvane/stems/StemArchive.h"
#include "shared/capture/CaptureMetadata.h"
#include "tests/stems/StemTestFiles.h"

namespace
{
    // The capture's rate; stems published at any other rate are left out of the plan.
    constexpr int rate = 48000;

    /** A finished export whose take the per-track instances recorded into. */
    class StemTake : public testing::Test
    {
    protected:
        // Order matters: the tick announces the take id before the export starts. The final check
        // proves the export did not switch to a new take.
        void render (double seconds = 6.0)
        {
            rig.recordSends();
            rig.tick();
            takeId = rig.announcedCaptureId();
            ASSERT_NE (takeId, 0);
            rig.renderExport (ControllerRig::framesOf (seconds), 0.5f);
            ASSERT_TRUE (rig.endRender());
            ASSERT_EQ (rig.link.currentCaptureId, takeId);
        }

        // Writes placeholder text, not audio, to the slot's WAV path. A non-empty json goes into a
        // sidecar with the same name and a .json extension; an empty one writes no sidecar.
        // Returns the WAV path.
        juce::File writeStemFiles (int slot, const juce::String& json)
        {
            const auto wav = LanecastLink::getSlotFile (rig.environment.folders, takeId, slot);
            // The slot folder may not exist yet.
            wav.getParentDirectory().createDirectory();
            wav.replaceWithText ("not really audio");

            if (json.isNotEmpty())
                wav.withFileExtension ("json").replaceWithText (json);

            return wav;
        }

        ControllerRig rig;
        // Stays 0 until render reads the announced id.
        juce::int64 takeId = 0;
    };
} // namespace

// Bass is still recording and Drums is done, so the send waits.
TEST_F (StemTake, RecordingStemHoldsTheSendForAtMostTenSeconds)
{
    render();
    rig.publishStem (0, takeId, "Bass", linkSlotRecording, 1000, rate);
    rig.publishStem (1, takeId, "Drums", linkSlotDone, 1000, rate);
    writeStemFiles (1, {});

    rig.tick();
    const auto status = rig.controller.getStemWaitStatus();
    // pending counts stems still recording; finishedNames lists the ones done.
    EXPECT_EQ (status.pending, 1);
    EXPECT_EQ (status.finishedNames, juce::StringArray ("Drums"));
    EXPECT_TRUE (status.waiting);

    rig.tick (MixvaneController::exportSettleMs);
    // The two ticks add up to stemWaitMs − 1 ms, still inside the wait.
    rig.tick (MixvaneController::stemWaitMs - MixvaneController::exportSettleMs - 1);
    EXPECT_TRUE (rig.sent.empty());

    // This reaches stemWaitMs, and the take is judged.
    rig.tick (1.0);

    // Judged then: the stem still recording is missing, so the take waits for its user with the one it has.
    EXPECT_TRUE (rig.sent.empty()) << "sent without the stem still recording";
    const auto held = rig.controller.getSnapshot (0).held;
    ASSERT_EQ (held.phase, MixvaneTake::review);
    ASSERT_EQ (held.stems.size(), 1u);
    EXPECT_EQ (held.stems.front().name, "Drums");
    EXPECT_EQ (held.missingStems, juce::StringArray ("Bass"));
}

// Keys has another rate, Vox has 0 samples and Pad failed, so all three are left out. Bass keeps
// its published start of 480 though its sidecar is cut off. Drums takes 960 from its published
// start, with a sidecar that parses.
TEST_F (StemTake, PlanLeavesOutOtherRatesAndKeepsStemsWithUnreadableMetadata)
{
    render();
    rig.controller.nextVersion = 3;
    rig.publishStem (0, takeId, "Keys", linkSlotDone, 1000, 44100);
    rig.publishStem (1, takeId, "Bass", linkSlotDone, 1000, rate, 480);
    rig.publishStem (2, takeId, "Drums", linkSlotDone, 1000, rate, 960);
    rig.publishStem (3, takeId, "Vox", linkSlotDone, 0, rate);
    rig.publishStem (4, takeId, "Pad", linkSlotFailed, 1000, rate);

    // A sidecar cut off mid-value, which cannot be parsed.
    const auto bassWav = writeStemFiles (1, "{ \"timelineComplete\": tr");
    // Parsing and printing again gives well-formed JSON for Drums.
    writeStemFiles (2, juce::JSON::toString (juce::JSON::parse (
                           R"({"timelineComplete": true, "timeline": [{"fileSample": 0, "hostPosition": 960}]})")));

    const auto plan = rig.controller.planStemUpload (rig.engine.getResult());
    ASSERT_TRUE (plan.has_value());
    ASSERT_EQ (plan->stems.size(), 2u);

    EXPECT_EQ (plan->stems[0].name, "Bass");
    EXPECT_EQ (plan->stems[0].wavFile, bassWav);
    EXPECT_EQ (plan->stems[0].timelineStartSamples, 480);
    EXPECT_TRUE (plan->stems[0].timeline.empty());

    EXPECT_EQ (plan->stems[1].name, "Drums");
    EXPECT_EQ (plan->stems[1].timelineStartSamples, 960);

    // Title "Song" plus version 3.
    EXPECT_EQ (plan->zipName, "Song v3 stems");
    EXPECT_EQ (plan->zipFile,
               LanecastLink::getTakeFolder (rig.environment.folders, takeId).getChildFile ("Song v3 stems.zip"));
    // The plan carries the bounce's sample count for the archive.
    EXPECT_EQ (plan->samples, rig.engine.getResult().samples);
}

// Characters that are illegal in file names are dropped, and a collaborator's name has no version.
// Version 0 adds nothing, so an empty title gives just "stems". Removing the slashes from "a/../b"
// keeps the archive inside the take folder.
TEST_F (StemTake, ZipNameDropsIllegalCharactersAndTheVersionOfACollaborator)
{
    render();
    rig.publishStem (0, takeId, "Bass", linkSlotDone, 1000, rate);

    struct NameCase
    {
        const char* title;
        int nextVersion;
        bool forApproval;
        const char* zipName;
    };

    for (const auto& nameCase :
         { NameCase { "Intro: What?", 2, false, "Intro What v2 stems" }, NameCase { "Song", 5, true, "Song stems" },
           NameCase { "", 0, false, "stems" }, NameCase { "a/../b", 0, false, "a..b stems" } })
    {
        // Starts from the current target, so only the title changes between cases.
        auto target = rig.controller.getTarget();
        target.trackTitle = nameCase.title;
        rig.setTarget (target);
        rig.controller.nextVersion = nameCase.nextVersion;
        rig.controller.forApproval = nameCase.forApproval;

        const auto plan = rig.controller.planStemUpload (rig.engine.getResult());
        ASSERT_TRUE (plan.has_value());
        EXPECT_EQ (plan->zipName, juce::String (nameCase.zipName)) << nameCase.title;
        EXPECT_EQ (plan->zipFile.getParentDirectory(), LanecastLink::getTakeFolder (rig.environment.folders, takeId));
    }
}

TEST_F (StemTake, ALongNonAsciiTitleStillGivesAStemsArchive)
{
    render();
    rig.publishStem (0, takeId, "Bass", linkSlotDone, 1000, rate);
    const auto wav = LanecastLink::getSlotFile (rig.environment.folders, takeId, 0);
    ASSERT_TRUE (wav.getParentDirectory().createDirectory());
    // A real WAV of 4800 samples, since building the archive reads the stem.
    StemTestFiles::writeStem (wav, {}, 4800);

    // 85 CJK characters: 255 bytes, within JUCE's 128 characters but too long for a file name.
    auto target = rig.controller.getTarget();
    target.trackTitle = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), 85);
    rig.setTarget (target);
    rig.controller.nextVersion = 12;

    const auto plan = rig.controller.planStemUpload (rig.engine.getResult());
    ASSERT_TRUE (plan.has_value());
    // The name is a prefix of the title, cut so that name plus ".zip" fits in 255 bytes.
    EXPECT_TRUE (target.trackTitle.startsWith (plan->zipName));
    EXPECT_LE ((plan->zipName + ".zip").getNumBytesAsUTF8(), 255u);

    // Building the archive proves the shortened name can be created on disk.
    const auto archive = buildStemArchive (*plan, {});
    EXPECT_EQ (archive.error, juce::String());
    EXPECT_EQ (archive.count, 1);
    EXPECT_TRUE (plan->zipFile.existsAsFile());
}

// A send with stems writes master.json beside the archive and logs how many stems will follow.
TEST_F (StemTake, SendWritesMasterJsonAndLogsTheStems)
{
    render();
    rig.publishStem (0, takeId, "Bass", linkSlotDone, 1000, rate);
    rig.publishStem (1, takeId, "Drums", linkSlotDone, 1000, rate);
    writeStemFiles (0, {});
    writeStemFiles (1, {});

    rig.judge();

    ASSERT_EQ (rig.sent.size(), 1u);
    const auto& request = rig.sent.front();
    ASSERT_TRUE (request.stems.has_value());
    EXPECT_EQ (request.stems->stems.size(), 2u);

    // master.json lives in the same take folder as the zip.
    const auto master = juce::JSON::parse (request.stems->zipFile.getParentDirectory().getChildFile ("master.json"));
    EXPECT_EQ (master["plugin"].toString(), "Velmora Mixvane");
    EXPECT_EQ (master["file"].toString(), request.file.getFileName());
    EXPECT_EQ ((juce::int64) master["samples"], rig.engine.getResult().samples);

    // The label is the generic one, since nextVersion was not set above zero.
    EXPECT_TRUE (rig.readLogLines()[rig.readLogLines().size() - 1].endsWith (
        "  sent automatically as the next version, stems to follow: 2"));

    // Sent automatically: the engine and the take are free for the next export, the files stay.
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
    EXPECT_EQ (rig.link.currentCaptureId, 0);
    EXPECT_NE (rig.announcedCaptureId(), takeId);
    EXPECT_TRUE (request.file.existsAsFile());
    EXPECT_TRUE (request.stems->zipFile.getParentDirectory().isDirectory());
}

// The rig's instance is the older of the two on the track, so it still sends.
TEST (MixvaneControllerInstances, OlderLiveInstanceOnTheSameTrackSends)
{
    ControllerRig rig;
    rig.recordSends();

    // Another Mixvane of this process, one second younger, linked to the same track.
    rig.environment.clock.advance (1000.0);
    // Created one second after the rig's controller on the advanced clock.
    LanecastLink::MixSide younger (rig.environment);
    younger.setLinkedTrackKey (rig.controller.getTarget().getLinkKey());
    rig.otherInstances.push_back (&younger);

    rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
    ASSERT_TRUE (rig.endRender());
    rig.judge();
    EXPECT_EQ (rig.sent.size(), 1u);
}

TEST (MixvaneControllerInstances, YoungerInstanceOnTheSameTrackKeepsItsCapture)
{
    ControllerRig rig;
    rig.recordSends();

    // Claims its entry after the rig's: it was created earlier, so it takes precedence.
    rig.environment.clock.advance (-500.0);
    LanecastLink::MixSide older (rig.environment);
    rig.environment.clock.advance (500.0);
    older.setLinkedTrackKey (rig.controller.getTarget().getLinkKey());
    rig.otherInstances.push_back (&older);

    ASSERT_TRUE (rig.recordArmed (ControllerRig::framesOf (2.0), 0.5f));
    rig.judge();

    EXPECT_TRUE (rig.sent.empty());
    EXPECT_EQ (rig.controller.getBlockedReason(), blockedAnotherInstance);
    EXPECT_EQ (rig.controller.blockedReasonText(),
               "Another Velmora Mixvane in this session sends to this track. Link this one to another track");
    const auto held = rig.controller.getSnapshot (0).held;
    EXPECT_EQ (held.result.file, rig.engine.getResult().file);
    EXPECT_TRUE (held.result.file.existsAsFile());

    // The panel's Send meets the same refusal; another track lets it through.
    EXPECT_FALSE (rig.controller.sendTake (held.id, "notes").applied);
    // Any other link key removes the conflict.
    older.setLinkedTrackKey (12345);
    EXPECT_TRUE (rig.controller.sendTake (held.id, "notes").applied);
    ASSERT_EQ (rig.sent.size(), 1u);
    // A send from the panel is not automatic and carries the user's notes.
    EXPECT_FALSE (rig.sent.front().automatic);
    EXPECT_EQ (rig.sent.front().notes, "notes");
}
