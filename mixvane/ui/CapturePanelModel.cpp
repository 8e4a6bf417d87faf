#include "mixvane/ui/CapturePanelModel.h"

using State = Model::MixvaneState;

namespace
{
    bool isInReview (const MixvaneTake& take) noexcept
    {
        return take.phase == MixvaneTake::review || take.phase == MixvaneTake::waitingForStems;
    }

    // The engine records this take for real: armed for it no longer, and not a capture it could not record.
    bool isRecording (const MixvaneTake& take) noexcept
    {
        return take.phase == MixvaneTake::recording && ! take.armed && ! take.captureFailed;
    }

    // The take a review shows: the engine's, or else one held for review out of the engine.
    const MixvaneTake& reviewTake (const MixvaneTakeSnapshot& now) noexcept
    {
        return isInReview (now.engine) ? now.engine : now.held;
    }

    bool isOutcome (State state) noexcept
    {
        return state == State::uploading || state == State::done || state == State::failed;
    }
} // namespace

State CapturePanelModel::stateFor (MixvaneTake::Phase phase, bool engineArmed) noexcept
{
    switch (phase)
    {
        case MixvaneTake::recording:
            return engineArmed ? State::armed : State::recording;
        case MixvaneTake::waitingForStems:
        case MixvaneTake::review:
            return State::review;
        case MixvaneTake::uploading:
            return State::uploading;
        case MixvaneTake::failed:
            return State::failed;
        case MixvaneTake::done:
            return State::done;
        case MixvaneTake::none:
        case MixvaneTake::queued:
        case MixvaneTake::discarded:
        default:
            return State::idle;
    }
}

State CapturePanelModel::startingState (const MixvaneTakeSnapshot& now) noexcept
{
    if (now.uploaderState == Uploader::done)
        return State::done;

    if (now.uploaderState == Uploader::failed)
        return State::failed;

    if (now.uploadBusy)
        return State::uploading;

    const auto& engine = now.engine;

    if (engine.phase == MixvaneTake::recording && ! engine.captureFailed)
        return engine.armed ? State::armed : State::recording;

    return isInReview (reviewTake (now)) ? State::review : State::idle;
}

const MixvaneTake& CapturePanelModel::takeFor (State newState, const MixvaneTakeSnapshot& now) noexcept
{
    if (newState == State::review)
        return reviewTake (now);

    return newState == State::armed || newState == State::recording ? now.engine : now.upload;
}

int CapturePanelModel::pollIntervalMs (State state) noexcept
{
    switch (state)
    {
        case State::armed:
        case State::recording:
            return 33;
        case State::review:
            return 100;
        case State::uploading:
            return 66;
        case State::idle:
        case State::done:
        case State::failed:
        default:
            return 500;
    }
}

void CapturePanelModel::show (State newState, const MixvaneTake& shown) noexcept
{
    state = newState;
    take = newState == State::idle ? 0 : shown.id;
    run = isOutcome (newState) ? shown.run : 0;
}

bool CapturePanelModel::isStale (const MixvaneTake& snapshot) const noexcept
{
    if (take == 0)
        return false;

    if (snapshot.id != take)
        return true;

    const auto wanted = stateFor (snapshot.phase, state == State::armed);

    if (wanted != state)
        return true;

    return run != 0 && snapshot.run != run;
}

//==============================================================================
std::optional<State> CapturePanelModel::next (const MixvaneTakeSnapshot& now) const noexcept
{
    switch (state)
    {
        case State::armed:
        case State::recording:
            return nextFromArmedOrRecording (now);

        case State::idle:
        case State::done:
        case State::failed:
            return nextFromIdleOrOutcome (now);

        case State::review:
            // The controller sent the take, or discarded it (a short or stem export) or queued it to send
            // later: there is nothing left to review, and the idle hint tells why.
            if (now.uploadBusy)
                return State::uploading;

            if (! isInReview (reviewTake (now)))
                return State::idle;

            return std::nullopt;

        case State::uploading:
            return nextFromUploading (now);
    }

    return std::nullopt;
}

std::optional<State> CapturePanelModel::nextFromArmedOrRecording (const MixvaneTakeSnapshot& now) const noexcept
{
    const auto& engine = now.engine;

    if (now.uploadBusy)
        return State::uploading;

    // Also a capture that began and ended between two polls while armed, or that the controller has
    // held for review out of the engine since.
    if (isInReview (engine) || (take != 0 && now.shown.id == take && now.shown.held && isInReview (now.shown)))
        return State::review;

    if (engine.phase != MixvaneTake::recording || engine.captureFailed)
        return State::idle;

    if (state == State::armed && ! engine.armed)
        return State::recording;

    return std::nullopt;
}

std::optional<State> CapturePanelModel::nextFromIdleOrOutcome (const MixvaneTakeSnapshot& now) const noexcept
{
    // The take shown moved on between two polls (a retry went through, the upload failed or finished).
    if (state != State::idle && isStale (now.shown) && now.shown.id == take && now.shown.run == run)
    {
        const auto wanted = stateFor (now.shown.phase, false);

        // A retry that ran wholly between two polls needs no Done: its version is reported, and the take
        // that waited behind it comes back to review.
        if (state == State::failed && wanted == State::done && ! now.uploadBusy && isInReview (reviewTake (now)))
            return State::review;

        if (isOutcome (wanted))
            return wanted;
    }

    if (now.uploadBusy)
        return State::uploading;

    // The next upload finished between two polls: its outcome replaces the one shown.
    if (state == State::done && now.uploaderState == Uploader::done && now.uploaderRun != run)
        return State::done;

    if (isRecording (now.engine))
        return State::recording;

    if (state == State::idle && isInReview (reviewTake (now)))
        return State::review;

    return std::nullopt;
}

std::optional<State> CapturePanelModel::nextFromUploading (const MixvaneTakeSnapshot& now) const noexcept
{
    // The uploader went on to another take between two polls: this take's own outcome shows.
    if (take != 0 && now.shown.id == take && now.shown.run == run && run != now.uploaderRun)
    {
        const auto wanted = stateFor (now.shown.phase, false);
        return wanted == State::uploading ? State::idle : wanted;
    }

    switch (now.uploaderState)
    {
        case Uploader::done:
            return State::done;
        case Uploader::failed:
            return State::failed;
        case Uploader::idle:
            return now.uploaderFinalized ? State::done : State::idle;
        default:
            return std::nullopt;
    }
}

//==============================================================================
juce::int64 CapturePanelModel::failedCaptureToRelease (const MixvaneTakeSnapshot& now) const noexcept
{
    // Also an export that could not be recorded while nobody watched the panel.
    const auto watchesEngine = state == State::idle || state == State::armed || state == State::recording;
    return watchesEngine && now.engine.captureFailed && now.engine.phase == MixvaneTake::recording ? now.engine.id : 0;
}

bool CapturePanelModel::takeNewCaptureFailure (const MixvaneTakeSnapshot& now) noexcept
{
    if (now.failedCapture == 0 || now.failedCapture == toldCaptureFailure)
        return false;

    toldCaptureFailure = now.failedCapture;
    return true;
}

CapturePanelModel::CleanUp CapturePanelModel::cleanUpForIdle (State from, const MixvaneTakeSnapshot& now,
                                                              bool leaving) const noexcept
{
    if (from == State::uploading)
        return now.uploadBusy && now.shown.exists() && ! now.shown.request.automatic && ! leaving
                   ? CleanUp::cancelUpload
                   : CleanUp::none;

    if (from == State::armed || from == State::recording)
    {
        const auto& engine = now.engine;

        if (engine.phase != MixvaneTake::recording || engine.captureFailed)
            return CleanUp::none;

        if (engine.armed)
            return CleanUp::disarm;

        // A capture that export detection started keeps running.
        return engine.startedByExport ? CleanUp::none : CleanUp::stopDroppingStems;
    }

    // Only a take still in review goes with it; one the controller took to send has moved on.
    if (from == State::review && ! leaving && isInReview (now.shown))
        return CleanUp::discard;

    return CleanUp::none;
}

std::optional<State> CapturePanelModel::afterRefusal (const MixvaneTakeSnapshot& now,
                                                      const juce::File& reviewed) noexcept
{
    if (now.uploadBusy)
        return State::uploading;

    if (now.uploaderState == Uploader::failed)
        return State::failed;

    if (const auto& take = reviewTake (now); ! isInReview (take) || take.result.file != reviewed)
        return State::idle;

    return std::nullopt;
}
