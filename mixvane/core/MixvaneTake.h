#pragma once

#include "mixvane/service/TrackTarget.h"
#include "mixvane/service/Uploader.h"
#include "shared/capture/CaptureEngine.h"

#include <juce_core/juce_core.h>

/** One capture from its recording to its outcome, as the automatic-send controller keeps it: the account
    and the track it was recorded for and the one state it is in. Views get copies; only the controller
    changes the record.
*/
struct MixvaneTake
{
    enum Phase
    {
        none = 0, // no such take, or none to show
        recording = 1,
        waitingForStems = 2,
        review = 3,
        queued = 4,
        uploading = 5,
        failed = 6,
        done = 7,
        discarded = 8
    };

    juce::int64 id = 0;
    juce::String uid;
    TrackTarget target;
    Phase phase = none;

    /** The uploader's run that sends it, from its first send; 0 before. */
    int run = 0;

    /** The failed upload's sentence. */
    juce::String failure;

    /** The version the service gave it, once its bounce is in; pending when it waits for approval. */
    int version = 0;
    bool pending = false;
    bool finalized = false;

    /** Its recording, once it finished, and the link take whose stems belong to it. */
    CaptureEngine::Result result;
    juce::int64 captureId = 0;

    /** Its bounce was named in the export log as left behind. */
    bool named = false;

    /** What went to the uploader, from the first send. */
    Uploader::Request request;

    bool exists() const noexcept { return phase != none; }
};

/** A capture panel's command, named by the take it was shown for and, for the outcome buttons, the run. */
struct TakeCommandResult
{
    bool applied = false;

    /** Why a command the take has moved past was refused; empty when nothing is worth saying. */
    juce::String refusal;

    /** The take the command made, for Arm. */
    juce::int64 take = 0;
};
