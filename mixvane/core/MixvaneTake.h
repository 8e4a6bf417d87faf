#pragma once

#include "mixvane/service/TrackTarget.h"
#include "mixvane/stems/StemUploadPlan.h"
#include "mixvane/service/Uploader.h"
#include "shared/capture/CaptureEngine.h"

#include <juce_core/juce_core.h>

#include <vector>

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

    /** What its version is sent as, from when it was recorded: its account's name for the log, the
        version number it becomes (0 while unknown), whether it waits for approval, and the order of a
        track it creates.
    */
    juce::String accountName;
    int nextVersion = 0;
    bool forApproval = false;
    int orderIndex = 0;

    /** Its finished stems, once it waits in the queue behind another upload or is held for review. */
    std::vector<StemPlanEntry> stems;

    /** Why it waits before its next step was named in the export log, until it goes on. */
    bool waitNamed = false;

    /** The uploader's run that sends it, from its first send; 0 before. */
    int run = 0;

    /** The failed upload's sentence, or why the engine could not record it. */
    juce::String failure;

    /** While it records: the engine is armed for it and waits for its export to start. */
    bool armed = false;

    /** Export detection started it, not the Arm button. */
    bool startedByExport = false;

    /** The engine could not record it; its sentence is the failure. */
    bool captureFailed = false;

    /** In review: automatic sending has not judged it yet, so it may still go by itself. */
    bool sendsAutomatically = false;

    /** The version the service gave it, once its bounce is in; pending when it waits for approval. */
    int version = 0;
    bool pending = false;
    bool finalized = false;

    /** Its upload ended with its stems attached, and how many. */
    bool attached = false;
    int stemCount = 0;

    /** Its recording, once it finished, and the link take whose stems belong to it. */
    CaptureEngine::Result result;
    juce::int64 captureId = 0;

    /** Why it is not the whole export: its DAW paused long enough to be taken for stopped, then went on
        with the export after the recording had ended. Empty unless it is known to be cut short.
    */
    juce::String cutShort;

    /** Held for review out of the engine, which records the next export meanwhile: its stems were
        collected while the link still named them, and what it lost was described then.
    */
    bool held = false;
    juce::String lostAudio;

    /** The names of its take's stems that its bounce goes without: they failed, or were late. */
    juce::StringArray missingStems;

    /** Its bounce was named in the export log as left behind. */
    bool named = false;

    /** What went to the uploader, from the first send. */
    Uploader::Request request;

    bool exists() const noexcept { return phase != none; }
};

/** What a capture panel reads of the takes at one poll, in one go: the take it shows, the engine's take
    and the take of the uploader's latest run, with what the uploader and the engine say beside them.
*/
struct MixvaneTakeSnapshot
{
    MixvaneTake shown;
    MixvaneTake engine;
    MixvaneTake upload;

    /** The take shown when it is held for review out of the engine, else the oldest such take; none when
        no take waits so.
    */
    MixvaneTake held;

    /** An upload runs, of a take or of a request handed to the uploader alone. */
    bool uploadBusy = false;

    /** The uploader's state and latest run, and whether that run's bounce is in as a version. */
    int uploaderState = 0;
    int uploaderRun = 0;
    bool uploaderFinalized = false;

    /** Automatic sending armed the engine for the next export. */
    bool autoArmed = false;

    /** The latest take the engine could not record, while it is news: until the next capture; 0 when none. */
    juce::int64 failedCapture = 0;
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
