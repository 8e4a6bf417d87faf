#pragma once

#include "mixvane/core/MixvaneTake.h"
#include "mixvane/ui/MixvaneState.h"

/** What the capture panel shows, apart from drawing it: its state, the take it shows and, for an upload
    and its outcome, the uploader's run. The panel's commands name this take and run; a snapshot of the
    take that asks for another state means the panel is stale and reads again.
*/
class CapturePanelModel
{
public:
    /** The state in which a take in this phase is shown; idle for one that no longer shows. */
    static Model::MixvaneState stateFor (MixvaneTake::Phase phase, bool engineArmed) noexcept;

    void show (Model::MixvaneState newState, const MixvaneTake& take) noexcept;

    /** True when the take shown has moved on: another state, or another run of the uploader. */
    bool isStale (const MixvaneTake& snapshot) const noexcept;

    Model::MixvaneState getState() const noexcept { return state; }
    juce::int64 getTake() const noexcept { return take; }
    int getRun() const noexcept { return run; }

    /** The serial of the last arrived version the panel reported. */
    int reportedVersions = 0;

private:
    Model::MixvaneState state = Model::MixvaneState::idle;
    juce::int64 take = 0;
    int run = 0;
};
