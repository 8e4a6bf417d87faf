/*
 * Tests CapturePanelModel: mapping a take's phase to a panel state, which take and uploader run it
 * remembers, and when a newer take is stale. Also which state a poll moves to (next) and which
 * clean-up it asks for on going idle. The tables for next() and cleanUpForIdle() describe each
 * case as one row. showRow first has the model show the row's take, then builds the snapshot of
 * the controller's takes from the same row.
 */
#include "mixvane/ui/CapturePanelModel.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

using State = Model::MixvaneState;

namespace
{
    // Sets only the id, phase and run; every other field keeps its default.
    MixvaneTake takeIn (juce::int64 id, MixvaneTake::Phase phase, int run)
    {
        MixvaneTake take;
        take.id = id;
        take.phase = phase;
        take.run = run;
        return take;
    }

    // armedTake (3, true) maps to State::armed and armedTake (3, false) to State::recording.
    MixvaneTake armedTake (juce::int64 id, bool armed)
    {
        auto take = takeIn (id, MixvaneTake::recording, 0);
        take.armed = armed;
        return take;
    }
} // namespace

// Both waitingForStems and review map to review. queued, discarded and none all map to idle.
TEST (CapturePanelModel, EachPhaseHasItsState)
{
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::recording, true), State::armed);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::recording, false), State::recording);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::waitingForStems, false), State::review);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::review, false), State::review);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::queued, false), State::idle);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::uploading, false), State::uploading);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::failed, false), State::failed);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::done, false), State::done);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::discarded, false), State::idle);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::none, false), State::idle);
}

TEST (CapturePanelModel, ATakeThatMovedOnIsStale)
{
    CapturePanelModel model;
    // Remembers take 3 and run 7. A change in phase, a change in run or a default take each makes
    // it stale.
    model.show (State::failed, takeIn (3, MixvaneTake::failed, 7));

    EXPECT_EQ (model.getTake(), 3);
    EXPECT_EQ (model.getRun(), 7);
    EXPECT_FALSE (model.isStale (takeIn (3, MixvaneTake::failed, 7)));
    EXPECT_TRUE (model.isStale (takeIn (3, MixvaneTake::done, 7))) << "a retry went through";
    EXPECT_TRUE (model.isStale (takeIn (3, MixvaneTake::failed, 8))) << "another run of the uploader";
    EXPECT_TRUE (model.isStale (MixvaneTake {})) << "the take is gone";

    // Showing idle forgets the take (getTake returns 0), and nothing is stale to an idle panel.
    model.show (State::idle, takeIn (3, MixvaneTake::failed, 7));
    EXPECT_EQ (model.getTake(), 0);
    EXPECT_FALSE (model.isStale (takeIn (4, MixvaneTake::review, 0))) << "an idle panel shows no take";
}

// Shows the row's take in the model and returns the snapshot the row describes; rows without uploader
// figures leave them as a fresh snapshot has them.
template <typename Row>
MixvaneTakeSnapshot showRow (CapturePanelModel& model, const Row& row)
{
    // Show comes first, so next() and cleanUpForIdle() see the model already holding the row's
    // take.
    model.show (row.from, row.shown);

    MixvaneTakeSnapshot now;
    // The shown take is both handed to show() and placed in the snapshot as the take's current
    // form.
    now.shown = row.shown;
    now.engine = row.engine;
    now.uploadBusy = row.uploadBusy;

    // A compile-time check: NextCase rows have uploader figures and copy them, while CleanUpCase
    // rows leave the snapshot's defaults.
    if constexpr (requires { row.uploaderState; })
    {
        now.uploaderState = row.uploaderState;
        now.uploaderRun = row.uploaderRun;
    }

    return now;
}

//==============================================================================
// A poll's transition from one snapshot of the controller's takes: the panel shows take 3, run 7 for an
// outcome; the engine's take and the uploader are as the row says.
struct NextCase
{
    const char* name;
    // The state the panel shows before the poll.
    State from;
    MixvaneTake shown;
    // The take the engine now holds; a default take stands for none.
    MixvaneTake engine;
    bool uploadBusy;
    // Holds the value of an Uploader enumerator, such as Uploader::done, or 0 in rows where the
    // uploader plays no part.
    int uploaderState;
    int uploaderRun;
    // An empty optional means next() asks for no change, as in ArmedStillArmed.
    std::optional<State> expected;
};

class CapturePanelModelPoll : public testing::TestWithParam<NextCase>
{
};

TEST_P (CapturePanelModelPoll, GoesWhereTheTakesAre)
{
    const auto& row = GetParam();
    // A fresh model for each row, so no case inherits another's take.
    CapturePanelModel model;
    const auto now = showRow (model, row);

    EXPECT_EQ (model.next (now), row.expected);
}

// Failed with take 3 done at run 7 goes to done, but to review when the engine holds take 4 in
// review. With take 3 still failed and take 4 waiting, the panel stays failed. In
// UploadingDoneAndTheNextStarted the uploader is busy at run 8, and the panel still goes to done
// for take 3.
INSTANTIATE_TEST_SUITE_P (
    Transitions, CapturePanelModelPoll,
    testing::Values (
        NextCase { "ArmedExportStarted", State::armed, armedTake (3, true), armedTake (3, false), false, 0, 0,
                   State::recording },
        NextCase { "ArmedStillArmed", State::armed, armedTake (3, true), armedTake (3, true), false, 0, 0, {} },
        NextCase { "RecordingFinished", State::recording, armedTake (3, false), takeIn (3, MixvaneTake::review, 0),
                   false, 0, 0, State::review },
        NextCase { "RecordingWaitsForItsStems", State::recording, armedTake (3, false),
                   takeIn (3, MixvaneTake::waitingForStems, 0), false, 0, 0, State::review },
        NextCase { "RecordingGoneFromTheEngine", State::recording, armedTake (3, false), {}, false, 0, 0, State::idle },
        NextCase { "ReviewSentByTheController",
                   State::review,
                   takeIn (3, MixvaneTake::uploading, 7),
                   {},
                   true,
                   Uploader::uploadingAudio,
                   7,
                   State::uploading },
        NextCase { "ReviewQueuedBehindAnUpload",
                   State::review,
                   takeIn (3, MixvaneTake::queued, 0),
                   {},
                   false,
                   0,
                   0,
                   State::idle },
        NextCase { "FailedRetryWentThrough",
                   State::failed,
                   takeIn (3, MixvaneTake::done, 7),
                   {},
                   false,
                   Uploader::done,
                   7,
                   State::done },
        NextCase { "FailedRetryWentThroughWithATakeWaiting", State::failed, takeIn (3, MixvaneTake::done, 7),
                   takeIn (4, MixvaneTake::review, 0), false, Uploader::done, 7, State::review },
        NextCase { "FailedRetryRuns",
                   State::failed,
                   takeIn (3, MixvaneTake::uploading, 7),
                   {},
                   true,
                   Uploader::uploadingAudio,
                   7,
                   State::uploading },
        NextCase { "FailedStaysWithATakeWaiting",
                   State::failed,
                   takeIn (3, MixvaneTake::failed, 7),
                   takeIn (4, MixvaneTake::review, 0),
                   false,
                   Uploader::failed,
                   7,
                   {} },
        NextCase { "DoneNextUploadDoneBetweenPolls",
                   State::done,
                   takeIn (3, MixvaneTake::done, 7),
                   {},
                   false,
                   Uploader::done,
                   8,
                   State::done },
        NextCase { "DoneStaysWithATakeWaiting",
                   State::done,
                   takeIn (3, MixvaneTake::done, 7),
                   takeIn (4, MixvaneTake::review, 0),
                   false,
                   Uploader::done,
                   7,
                   {} },
        NextCase { "UploadingFailed",
                   State::uploading,
                   takeIn (3, MixvaneTake::failed, 7),
                   {},
                   false,
                   Uploader::failed,
                   7,
                   State::failed },
        NextCase { "UploadingDoneAndTheNextStarted",
                   State::uploading,
                   takeIn (3, MixvaneTake::done, 7),
                   {},
                   true,
                   Uploader::presigningAudio,
                   8,
                   State::done },
        NextCase {
            "IdleTakeInReview", State::idle, {}, takeIn (4, MixvaneTake::review, 0), false, 0, 0, State::review },
        NextCase { "IdleExportRecording", State::idle, {}, armedTake (4, false), false, 0, 0, State::recording }),
    NamedAfterCase());

//==============================================================================
struct CleanUpCase
{
    const char* name;
    State from;
    MixvaneTake shown;
    MixvaneTake engine;
    bool uploadBusy;
    // Passed to cleanUpForIdle. A take in review is discarded when the panel goes idle, but kept
    // (none) when leaving is true.
    bool leaving;
    // The one clean-up asked for, or CleanUp::none when the take is left as it is.
    CapturePanelModel::CleanUp expected;
};

class CapturePanelModelCleanUp : public testing::TestWithParam<CleanUpCase>
{
};

TEST_P (CapturePanelModelCleanUp, AsksOnlyForTheTakeLeft)
{
    const auto& row = GetParam();
    CapturePanelModel model;
    const auto now = showRow (model, row);

    // from is passed again to cleanUpForIdle, besides being shown, so the clean-up depends on the
    // state being left.
    EXPECT_EQ (model.cleanUpForIdle (row.from, now, row.leaving), row.expected);
}

namespace
{
    // A recording started by an export asks for no clean-up, where one started from Arm asks for
    // stopDroppingStems.
    MixvaneTake byExport (MixvaneTake take)
    {
        take.startedByExport = true;
        return take;
    }

    // An automatic upload is left running on going idle, where a manual one asks for cancelUpload.
    MixvaneTake sentAutomatically (MixvaneTake take)
    {
        take.request.automatic = true;
        return take;
    }
} // namespace

using CleanUp = CapturePanelModel::CleanUp;

INSTANTIATE_TEST_SUITE_P (
    Leaving, CapturePanelModelCleanUp,
    testing::Values (
        CleanUpCase { "Armed", State::armed, armedTake (3, true), armedTake (3, true), false, false, CleanUp::disarm },
        CleanUpCase { "RecordingFromArm", State::recording, armedTake (3, false), armedTake (3, false), false, false,
                      CleanUp::stopDroppingStems },
        CleanUpCase { "RecordingAnExport", State::recording, armedTake (3, false), byExport (armedTake (3, false)),
                      false, false, CleanUp::none },
        CleanUpCase { "ReviewByTheUser", State::review, takeIn (3, MixvaneTake::review, 0),
                      takeIn (3, MixvaneTake::review, 0), false, false, CleanUp::discard },
        CleanUpCase { "ReviewKeptForTheEditor", State::review, takeIn (3, MixvaneTake::review, 0),
                      takeIn (3, MixvaneTake::review, 0), false, true, CleanUp::none },
        CleanUpCase {
            "ReviewTakenToSend", State::review, takeIn (3, MixvaneTake::uploading, 7), {}, true, false, CleanUp::none },
        CleanUpCase { "ManualUpload",
                      State::uploading,
                      takeIn (3, MixvaneTake::uploading, 7),
                      {},
                      true,
                      false,
                      CleanUp::cancelUpload },
        CleanUpCase { "AutomaticUpload",
                      State::uploading,
                      sentAutomatically (takeIn (3, MixvaneTake::uploading, 7)),
                      {},
                      true,
                      false,
                      CleanUp::none }),
    NamedAfterCase());
