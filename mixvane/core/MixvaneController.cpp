#include "mixvane/core/MixvaneController.h"

#include "mixvane/core/LostAudio.h"
#include "mixvane/core/MasterJson.h"
#include "mixvane/core/VersionLabel.h"
#include "shared/link/LanecastLink.h"

MixvaneController::MixvaneController (const Environment& environmentToUse, CaptureEngine& engineToUse,
                                      Uploader& uploaderToUse, LanecastLink::MixSide& linkToUse,
                                      AccountScope& accountScopeToUse, const std::atomic<bool>& autoSendToUse,
                                      const SharedTrackTarget& targetToUse)
    : storage (accountScopeToUse, environmentToUse.clock)
    , environment (environmentToUse)
    , engine (engineToUse)
    , uploader (uploaderToUse)
    , link (linkToUse)
    , accountScope (accountScopeToUse)
    , autoSend (autoSendToUse)
    , target (targetToUse)
    , takes (engineToUse, uploaderToUse, accountScopeToUse, targetToUse, { nextVersion, orderIndex, forApproval })
    , cutShort (environmentToUse.clock, engineToUse, takes)
    , stems (environmentToUse, linkToUse)
    , linkTake (environmentToUse, linkToUse)
    , log (environmentToUse, engineToUse, hostDescription)
    , blocked (environmentToUse.clock, accountScopeToUse, targetToUse, storage, uploaderToUse, log)
    , permission (accountScopeToUse, targetToUse, autoSendToUse, forApproval)
    , rules (environmentToUse.clock, engineToUse, linkToUse, stems, storage, blocked, log, handled)
    , capture (engineToUse, uploaderToUse, linkTake, takes, handled, [this] { updateArming(); })
    , queue (environmentToUse.clock, uploaderToUse, linkToUse, targetToUse, takes, stems, linkTake, capture, permission,
             blocked, log, autoSendToUse, onSend)
    , commands (environmentToUse, engineToUse, uploaderToUse, linkToUse, linkTake, takes, capture, queue, permission,
                handled,
                { [this] { syncTakes(); }, [this] (const juce::String& notes) { return send (notes, false); },
                  [this] (juce::int64 take, const juce::String& notes) { return sendHeldTake (take, notes); },
                  [this] { alignEngineCapture(); } })
{
    onSend = [&uploader = uploader] (const Uploader::Request& request) { uploader.start (request); };
    startTimer (200);
}

MixvaneController::~MixvaneController()
{
    stopTimer();

    // An upload in flight, failed or waiting for its retry, and a take in review, are as unsent as the
    // bounces queued behind them.
    syncTakes();
    juce::StringArray lines;

    for (const auto& bounce : takes.unsentBounces (queue.wasGivenUp()))
        lines.add (ExportLogWriter::unsentLine ("the plug-in was removed", bounce));

    // A version whose stems never reached it: they stay in its take folder, which the user must find.
    for (const auto& stemsLeft : takes.unsentStems())
        lines.add (ExportLogWriter::unsentStemsLine ("the plug-in was removed", stemsLeft.version, stemsLeft.folder));

    log.writeUnsent (lines);
    queue.keepUnsent ("the plug-in was removed");
}

void MixvaneController::timerCallback()
{
    syncTakes();
    cutShort.update();

    if (stopExportWhoseHostStopped())
        return;

    updateArming();

    if (engine.getState() == CaptureEngine::finished)
        evaluateCapture();
    else if (engine.getState() == CaptureEngine::failed)
        releaseFailedCapture (takes.getEngineTakeId());

    queue.handleFailure();
    queue.logDone();
    queue.keepUnfinishedUploads (environment.folders.getCapturesFolder());
    queue.sendNext();
    writeExportLog();

    const auto uploaderState = uploader.getState();
    const auto uploadJustFinished = uploaderState == Uploader::done && lastUploaderState != Uploader::done;
    lastUploaderState = uploaderState;

    if (uploadJustFinished)
        capture.releaseSent();

    const auto engineState = engine.getState();
    const auto engineIdle =
        engineState == CaptureEngine::idle || (engineState == CaptureEngine::capturing && engine.isTentative());

    if (engineIdle && link.currentCaptureId != 0 && ! uploader.isBusy())
        resetTake (false);

    if (autoSend.load() && accountScope.isSignedIn() && storage.isRefreshDue (uploadJustFinished))
        refreshAccount();
}

// An export whose host stopped calling without clearing its offline flag would otherwise never end.
bool MixvaneController::stopExportWhoseHostStopped()
{
    if (engine.getState() != CaptureEngine::capturing || engine.isTentative() || ! engine.isCaptureOffline())
        return false;

    if (Clock::elapsedSince (engine.getLastCallbackMs(), now()) <= exportStopMs || isHostInsideACall())
        return false;

    engine.requestStop();
    cutShort.noteStopped (takes.getEngineTakeId());
    link.endTake();
    return true;
}

// Our own wait for FIFO room runs inside the host's call; a stem's wait holds back our next call too, in a
// host that calls the plug-ins of its process one after the other. Neither is a host that stopped.
bool MixvaneController::isHostInsideACall() const
{
    return engine.isWaitingForRoom() || link.hasRecentRoomWait (exportStopMs);
}

void MixvaneController::updateArming()
{
    const auto loadedState = engine.getState();
    const auto effective =
        loadedState == CaptureEngine::capturing && engine.isTentative() ? (int) CaptureEngine::idle : loadedState;
    const auto time = now();

    // Armed for the next export when one recorded now could be sent by itself, as the session's own take.
    const auto eligible = permission.isAutomaticSendAllowedNow();
    const auto coolingDown = rules.isCoolingDown();
    const auto wanted = eligible && ! coolingDown;

    engine.setAutoArm (wanted && effective == CaptureEngine::idle);

    // The export that started becomes the take the per-track instances prepared their files for.
    if (const auto announced = linkTake.announce (wanted); announced != 0 && holdsExportOfAnnouncedTake (effective))
        linkTake.adoptAnnounced();
    else
        linkTake.dropIfStale (announced, effective != CaptureEngine::capturing, time);
}

// A host may render a short song between two ticks, so an export that has already stopped or finished
// is still the announced take until it has been judged.
bool MixvaneController::holdsExportOfAnnouncedTake (int effectiveState) const
{
    if (! engine.wasStartedByExport())
        return false;

    if (effectiveState == CaptureEngine::capturing || effectiveState == CaptureEngine::stopping)
        return true;

    // An export that could not be written is the take too: its stems go with it when it is released.
    if (effectiveState == CaptureEngine::failed)
        return true;

    return effectiveState == CaptureEngine::finished &&
           engine.getResult().captureNumber != rules.getLastCaptureNumber();
}

//==============================================================================
void MixvaneController::syncTakes()
{
    takes.syncEngineTake (link.currentCaptureId, autoSend.load() && ! handled,
                          [this] { return getStemWaitStatus().waiting; });
    capture.syncUploadTake();
    takes.forgetEndedTakes();
}

MixvaneTake MixvaneController::getTake (juce::int64 takeId)
{
    syncTakes();

    if (const auto* take = takes.find (takeId))
        return *take;

    return {};
}

juce::int64 MixvaneController::getEngineTakeId()
{
    syncTakes();
    return takes.getEngineTakeId();
}

juce::int64 MixvaneController::getUploadTakeId()
{
    syncTakes();
    return takes.getUploadTakeId();
}

void MixvaneController::setTrackFigures (int nextVersionToUse, int orderIndexToUse, bool forApprovalToUse)
{
    nextVersion = nextVersionToUse;
    orderIndex = orderIndexToUse;
    forApproval = forApprovalToUse;
}

//==============================================================================
void MixvaneController::evaluateCapture()
{
    const auto result = engine.getResult();

    // A failure is news only until the next capture.
    if (rules.noteCapture (result))
        takes.setFailedCaptureTake (0);

    if (! getStemWaitStatus().waiting)
    {
        alignEngineCapture();
        rules.noteLostAudio (result);
    }

    if (! handled && autoSend.load())
        judgeForAutomaticSending (result);

    // A held take leaves the engine once its stems have finished, so that it keeps them.
    if (captureToHold == result.captureNumber && ! getStemWaitStatus().waiting)
        holdForReview();
}

void MixvaneController::judgeForAutomaticSending (const CaptureEngine::Result& result)
{
    AutomaticSendRules::Facts facts;
    facts.forApproval = forApproval;
    const auto* take = takes.find (takes.getEngineTakeId());
    facts.refusal = permission.automaticRefusal (take);
    facts.cutShort = take != nullptr ? take->cutShort : juce::String();
    facts.mayStillGoOn = cutShort.isUndecided (result);
    facts.uploaderTaken = queue.isUploaderTaken();
    facts.stemArchiveTitle = stemArchiveTitle();

    switch (const auto verdict = rules.judge (result, facts); verdict.action)
    {
        case AutomaticSendRules::Verdict::discard:
            blockAndDiscard (verdict.reason);
            break;

        case AutomaticSendRules::Verdict::queue:
            handled = true;
            queue.hold (result, link.currentCaptureId, takes.getEngineTakeId());
            capture.readyForNextExport();
            break;

        case AutomaticSendRules::Verdict::hold:
            captureToHold = result.captureNumber;
            break;

        case AutomaticSendRules::Verdict::send:
            // Another instance that sends to this track holds it as the other rules do.
            if (! send ({}, true) && handled)
                captureToHold = result.captureNumber;

            break;

        case AutomaticSendRules::Verdict::none:
        default:
            break;
    }
}

// The one road of a take that the rules keep for its user, whatever the reason: it leaves the engine as a
// queued take does, with its stems and what it lost, and waits in review while the next export is recorded.
void MixvaneController::holdForReview()
{
    captureToHold = 0;
    auto* take = takes.find (takes.getEngineTakeId());

    if (take == nullptr || engine.getState() != CaptureEngine::finished)
        return;

    const auto result = engine.getResult();
    const auto captureId = link.currentCaptureId;

    // Read while the take's slots still name it: the per-track instances reuse them for the next take.
    const auto slots = link.listTakeSlots (captureId);
    take->result = result;
    take->captureId = captureId;
    take->stems = stems.collect (captureId, result.sampleRate);
    take->lostAudio = LostAudio::describe (result, slots);
    take->missingStems = LostAudio::nameMissingStems (slots);
    take->held = true;
    take->sendsAutomatically = false;
    take->phase = MixvaneTake::review;

    if (const auto folder = LanecastLink::getTakeFolder (environment.folders, captureId);
        captureId != 0 && folder.isDirectory())
        writeMasterJson (result, folder);

    takes.setEngineTakeId (0);
    capture.readyForNextExport();
}

bool MixvaneController::sendHeldTake (juce::int64 takeId, const juce::String& notes)
{
    const auto* take = takes.find (takeId);

    if (take == nullptr || ! take->held || take->phase != MixvaneTake::review)
        return false;

    // As for the engine's capture: one upload at a time, and never a bounce the uploader already has.
    const auto isUploaded = uploader.getState() != Uploader::idle && uploader.getRequest().file == take->result.file;

    if (uploader.isBusy() || queue.isRetryPending() || queue.size() != 0 || isUploaded)
        return false;

    if (link.anotherInstanceHasPrecedenceOnTrack())
    {
        setBlockedReason (blockedAnotherInstance);
        return false;
    }

    queue.start (takeId, take->result, take->captureId, take->stems, notes, false);
    return true;
}

void MixvaneController::blockAndDiscard (int reason)
{
    blocked.set (reason);
    capture.discard();
}

bool MixvaneController::canSendCapture() const
{
    // The bounce is the uploader's when it is in flight, failed and not yet discarded, or sent. A capture
    // recorded since may reuse the name of a sent bounce that is gone: it is another take.
    const auto bounce = engine.getResult().file;
    const auto uploadTake = takes.getUploadTakeId();
    const auto isUploaded = uploader.getState() != Uploader::idle && uploader.getRequest().file == bounce &&
                            (uploadTake == 0 || uploadTake == takes.getEngineTakeId());

    return engine.getState() == CaptureEngine::finished && ! uploader.isBusy() && ! queue.isRetryPending() &&
           queue.size() == 0 && ! isUploaded;
}

bool MixvaneController::send (const juce::String& notes, bool automaticSend)
{
    syncTakes();

    // A second start would cancel the upload in flight; a capture already taken would go out twice.
    if (! canSendCapture())
        return false;

    handled = true;

    if (link.anotherInstanceHasPrecedenceOnTrack())
    {
        setBlockedReason (blockedAnotherInstance);
        return false;
    }

    alignEngineCapture();

    const auto result = engine.getResult();
    const auto captureId = link.currentCaptureId;
    const auto takeId = takes.getEngineTakeId();
    const auto request =
        queue.start (takeId, result, captureId, stems.collect (captureId, result.sampleRate), notes, automaticSend);

    // The user sends it knowing what it lacks; its outcome says so again.
    if (auto* take = takes.find (takeId))
        take->missingStems = LostAudio::nameMissingStems (link.listTakeSlots (captureId));

    if (automaticSend)
    {
        queue.logSent (request);

        // The WAV and the take folder stay for the uploader.
        capture.readyForNextExport();
    }

    return true;
}

TakeCommandResult MixvaneController::releaseFailedCapture (juce::int64 takeId)
{
    syncTakes();
    const auto* take = takes.find (takeId);

    if (take == nullptr || takeId != takes.getEngineTakeId() || ! take->captureFailed ||
        engine.getState() != CaptureEngine::failed)
        return { false, {}, 0 };

    // The take the export announced is this one: its stems go with it.
    updateArming();

    log.queue ("the bounce couldn't be saved: " + take->failure);
    takes.setFailedCaptureTake (takeId);
    discardCapture();

    // Armed again at once: the next export may find the folder writable again.
    updateArming();
    return { true, {}, takeId };
}

//==============================================================================
void MixvaneController::alignEngineCapture()
{
    if (engine.getState() != CaptureEngine::finished)
        return;

    const auto result = engine.getResult();
    const auto offset = stems.offsetToAlign (result);
    const auto trim = [this, offset] { return engine.trimStart (offset); };

    if (offset > 0 && (preview != nullptr ? preview->changeFile (result.file, trim) : trim()))
    {
        log.queue ("started the version where its stems start: " + juce::String (offset) +
                   " samples the DAW rendered before the bounce dropped");
    }
}

std::optional<StemUploadPlan> MixvaneController::planStemUpload (const CaptureEngine::Result& result) const
{
    return stems.planUpload (result, link.currentCaptureId, stemArchiveTitle());
}

std::optional<StemUploadPlan> MixvaneController::planStemUpload (const MixvaneTake& take) const
{
    if (take.held)
        return stems.makePlan (take.result, take.captureId, take.stems, stemArchiveTitle());

    return planStemUpload (take.result);
}

StemWaitStatus MixvaneController::getStemWaitStatus (const MixvaneTake& take) const
{
    if (! take.held)
        return getStemWaitStatus();

    StemWaitStatus status;

    for (const auto& stem : take.stems)
        status.finishedNames.add (stem.name);

    return status;
}

juce::String MixvaneController::versionLabel() const
{
    return VersionLabel::forNext (nextVersion.load(), forApproval);
}

juce::String MixvaneController::stemArchiveTitle() const
{
    return VersionLabel::stemArchiveTitle (getTarget().trackTitle, nextVersion.load(), forApproval);
}
