#include "tests/core/ControllerRig.h"

#include "shared/capture/CapturesFolder.h"
#include "tests/stems/StemTestFiles.h"

#include <functional>

namespace
{
    constexpr int rate = (int) ControllerRig::sampleRate;

    struct HoldCase
    {
        const char* name;

        /** Publishes the take's stems and changes what the row changes before the take is judged. */
        std::function<void (ControllerRig&, juce::int64 captureId)> prepare;

        /** What the take's review and the log say it lost; empty for a row held for another reason. */
        const char* told;

        /** The stems the held take keeps to send. */
        std::vector<juce::String> keptStems;
    };

    void writeStem (ControllerRig& rig, juce::int64 captureId, int slot)
    {
        const auto wav = LanecastLink::getSlotFile (rig.environment.folders, captureId, slot);
        wav.getParentDirectory().createDirectory();
        StemTestFiles::writeStem (wav, { 2, 24 }, ControllerRig::framesOf (6.0));
    }

    void finishedDrums (ControllerRig& rig, juce::int64 captureId, juce::uint32 droppedSamples = 0)
    {
        writeStem (rig, captureId, 0);
        rig.publishStem (0, captureId, "Drums", linkSlotDone, ControllerRig::framesOf (6.0), rate, 0, droppedSamples);
    }

    /** An automatic export that the rules hold for review, and what becomes of it and of the next export. */
    class HeldForReview : public testing::TestWithParam<HoldCase>
    {
    protected:
        void SetUp() override
        {
            rig.recordSends();
            rig.tick();
            captureId = rig.announcedCaptureId();
            ASSERT_NE (captureId, 0);
            rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
            ASSERT_TRUE (rig.endRender());
            bounce = rig.engine.getResult().file;

            GetParam().prepare (rig, captureId);

            // Judged after the export's settle time; a stem still recording is waited for no longer than
            // the stems wait.
            rig.judge();
            rig.tick (MixvaneController::stemWaitMs);
            rig.tick();
        }

        MixvaneTake heldTake() { return rig.controller.getSnapshot (0).held; }

        ControllerRig rig;
        juce::int64 captureId = 0;
        juce::File bounce;
    };

    std::string holdName (const testing::TestParamInfo<HoldCase>& info)
    {
        return info.param.name;
    }
} // namespace

TEST_P (HeldForReview, TheTakeWaitsOutOfTheEngineAndTheNextExportIsRecordedAndSent)
{
    const auto& row = GetParam();
    ASSERT_TRUE (rig.sent.empty()) << "sent without the user's review";

    const auto held = heldTake();
    ASSERT_EQ (held.phase, MixvaneTake::review);
    EXPECT_EQ (held.result.file, bounce);
    EXPECT_TRUE (bounce.existsAsFile());
    EXPECT_NE (rig.engine.getState(), CaptureEngine::finished) << "the held take kept the engine";
    EXPECT_TRUE (rig.engine.isAutoArmed());

    std::vector<juce::String> kept;

    for (const auto& stem : held.stems)
        kept.push_back (stem.name);

    EXPECT_EQ (kept, row.keptStems);

    const auto log = rig.readLogLines().joinIntoString ("\n");

    if (juce::String (row.told).isNotEmpty())
    {
        EXPECT_EQ (rig.controller.describeLostAudio (held), row.told);
        EXPECT_TRUE (log.contains ("  audio was lost while recording: " + juce::String (row.told))) << log;
    }

    // The next export, whole, is recorded and sent while the held take waits.
    rig.renderExport (ControllerRig::framesOf (6.0), 0.5f);
    ASSERT_TRUE (rig.endRender());
    rig.judge();

    ASSERT_EQ (rig.sent.size(), 1u) << rig.readLogLines().joinIntoString ("\n");
    EXPECT_NE (rig.sent.front().file, bounce);
    EXPECT_EQ (heldTake().id, held.id) << "the held take left its review";
    EXPECT_TRUE (bounce.existsAsFile());
    EXPECT_EQ (LanecastLink::getTakeFolder (rig.environment.folders, captureId).isDirectory(), ! kept.empty());
}

TEST_P (HeldForReview, TheUserMayStillSendIt)
{
    const auto& row = GetParam();
    const auto held = heldTake();
    ASSERT_EQ (held.phase, MixvaneTake::review);

    // The account that recorded it, signed in again for the row that held it for another.
    rig.session.uid = "uid-1";
    const auto sent = rig.controller.sendTake (held.id, "as it is");
    ASSERT_TRUE (sent.applied) << sent.refusal;
    ASSERT_EQ (rig.sent.size(), 1u);

    const auto& request = rig.sent.front();
    EXPECT_EQ (request.file, bounce);
    EXPECT_FALSE (request.automatic);
    EXPECT_EQ (request.notes, "as it is");
    EXPECT_EQ (request.stems.has_value() ? request.stems->stems.size() : 0u, row.keptStems.size());
    EXPECT_EQ (rig.controller.getTake (held.id).phase, MixvaneTake::uploading);
}

TEST_P (HeldForReview, DiscardDeletesItsBounceAndStems)
{
    const auto held = heldTake();
    ASSERT_EQ (held.phase, MixvaneTake::review);

    ASSERT_TRUE (rig.controller.discardTake (held.id).applied);

    EXPECT_EQ (rig.controller.getTake (held.id).phase, MixvaneTake::discarded);
    EXPECT_FALSE (bounce.existsAsFile());
    EXPECT_FALSE (LanecastLink::getTakeFolder (rig.environment.folders, captureId).exists());
    EXPECT_TRUE (rig.sent.empty());
}

INSTANTIATE_TEST_SUITE_P (
    Rows, HeldForReview,
    testing::Values (HoldCase { "StemLostAudio",
                                [] (ControllerRig& rig, juce::int64 id) { finishedDrums (rig, id, 1200); },
                                "25 ms of the stem Drums",
                                { "Drums" } },
                     HoldCase { "StemCouldNotBeRecorded",
                                [] (ControllerRig& rig, juce::int64 id)
                                {
                                    finishedDrums (rig, id);
                                    rig.publishStem (1, id, "Bass", linkSlotFailed, 0, rate);
                                },
                                "the stem Bass couldn't be written to disk",
                                { "Drums" } },
                     HoldCase { "StemStillRecordingWhenTheWaitEnded",
                                [] (ControllerRig& rig, juce::int64 id)
                                {
                                    finishedDrums (rig, id);
                                    rig.publishStem (1, id, "Bass", linkSlotRecording, 1000, rate);
                                },
                                "the stem Bass didn't finish recording in time",
                                { "Drums" } },
                     HoldCase { "RecordedForAnotherAccount",
                                [] (ControllerRig& rig, juce::int64) { rig.session.uid = "uid-2"; },
                                "",
                                {} }),
    holdName);

//==============================================================================
// The announced take is this export's also when its bounce could not be written: its finished stems go
// with it when it is released, instead of waiting for the clean-up on a disk that may be full.
TEST (FailedExportTake, ItsFinishedStemsAreReleasedWithIt)
{
    ControllerRig rig;
    rig.recordSends();
    rig.tick();
    const auto captureId = rig.announcedCaptureId();
    ASSERT_NE (captureId, 0);

    writeStem (rig, captureId, 0);
    rig.publishStem (0, captureId, "Drums", linkSlotDone, ControllerRig::framesOf (6.0), rate);
    const auto takeFolder = LanecastLink::getTakeFolder (rig.environment.folders, captureId);
    ASSERT_TRUE (takeFolder.isDirectory());

    // Well inside a second, every name a bounce of this second may take is taken: the folder refuses it.
    rig.environment.clock.advance (1100.0 - (double) (rig.environment.clock.currentTimeMillis() % 1000));
    const auto captures = rig.environment.folders.getCapturesFolder();
    const auto name = CapturesFolder::getCaptureFileName (rig.environment.clock.getCurrentTime());
    const auto stem = name.upToLastOccurrenceOf (".wav", false, false);

    for (int number = 1; number <= 10'000; ++number)
        ASSERT_TRUE (
            captures.getChildFile (number == 1 ? name : stem + "(" + juce::String (number) + ").wav").create());

    // The export starts and fails before a tick saw it.
    rig.feed (ControllerRig::blockFrames, true, true, 0.5f);
    ASSERT_TRUE (rig.waitForEngine (CaptureEngine::failed));
    rig.tick();

    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
    EXPECT_FALSE (takeFolder.exists()) << "its stems stay on the disk";
    EXPECT_TRUE (rig.readLogLines().joinIntoString ("\n").contains ("the bounce couldn't be saved: "));
    EXPECT_TRUE (rig.sent.empty());
}
