#pragma once

#include "mixvane/core/MixvaneTake.h"
#include "mixvane/ui/MixvaneState.h"

#include <optional>

/** The capture panel's state machine, apart from drawing it: its state, the take it shows and, for an
    upload and its outcome, the uploader's run. Every transition is decided here from one snapshot of the
    controller's takes, so the panel only draws and asks; its commands name this take and run.
*/
class CapturePanelModel
{
public:
    using State = Model::MixvaneState;

    /** The state in which a take in this phase is shown; idle for one that no longer shows. */
    static State stateFor (MixvaneTake::Phase phase, bool engineArmed) noexcept;

    /** Where a panel opened now starts: an upload or its outcome first, else the engine's take. */
    static State startingState (const MixvaneTakeSnapshot& now) noexcept;

    /** The take a state shows: the engine's for arming, recording and review, the upload's for the rest. */
    static const MixvaneTake& takeFor (State newState, const MixvaneTakeSnapshot& now) noexcept;

    /** How often the panel polls in a state: often enough for the meter while armed or recording and for
        the progress while uploading. The failed state is polled like the done state, so that a retry the
        controller starts shows.
    */
    static int pollIntervalMs (State state) noexcept;

    void show (State newState, const MixvaneTake& take) noexcept;

    /** True when the take shown has moved on: another state, or another run of the uploader. */
    bool isStale (const MixvaneTake& snapshot) const noexcept;

    /** Where a poll takes the panel, from what the controller holds now; nothing when it stays. The
        state may be the one shown, entered again for another take's outcome.
    */
    std::optional<State> next (const MixvaneTakeSnapshot& now) const noexcept;

    /** The take the engine could not record, which the panel asks the controller to release; 0 when none. */
    juce::int64 failedCaptureToRelease (const MixvaneTakeSnapshot& now) const noexcept;

    /** True once for each capture the engine could not record: the panel tells it. */
    bool takeNewCaptureFailure (const MixvaneTakeSnapshot& now) noexcept;

    /** What the controller is asked when the panel leaves a state for idle. */
    enum class CleanUp
    {
        none,
        cancelUpload,
        disarm,
        stopDroppingStems,
        discard
    };

    /** A capture the editor leaves for a reason not the user's (leaving) stays, and so does an upload. */
    CleanUp cleanUpForIdle (State from, const MixvaneTakeSnapshot& now, bool leaving) const noexcept;

    /** Where a review goes after its Send or Discard was refused: to the upload that runs or waits for its
        retry, or to idle when the engine no longer holds the reviewed bounce; nothing when it stays.
    */
    static std::optional<State> afterRefusal (const MixvaneTakeSnapshot& now, const juce::File& reviewed) noexcept;

    State getState() const noexcept { return state; }
    juce::int64 getTake() const noexcept { return take; }
    int getRun() const noexcept { return run; }

    /** The serial of the last arrived version the panel reported. */
    int reportedVersions = 0;

    /** A failed capture's texts stay in the idle state until the user acts or a new capture starts. */
    bool keepFailureTexts = false;

private:
    std::optional<State> nextFromArmedOrRecording (const MixvaneTakeSnapshot& now) const noexcept;
    std::optional<State> nextFromIdleOrOutcome (const MixvaneTakeSnapshot& now) const noexcept;
    std::optional<State> nextFromUploading (const MixvaneTakeSnapshot& now) const noexcept;

    State state = State::idle;
    juce::int64 take = 0;
    int run = 0;
    juce::int64 toldCaptureFailure = 0;
};
