#include "mixvane/ui/CapturePanelModel.h"

using State = Model::MixvaneState;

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

void CapturePanelModel::show (State newState, const MixvaneTake& shown) noexcept
{
    state = newState;
    take = newState == State::idle ? 0 : shown.id;
    run = newState == State::uploading || newState == State::failed || newState == State::done ? shown.run : 0;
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
