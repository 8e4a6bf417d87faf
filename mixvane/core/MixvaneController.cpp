#include "mixvane/core/MixvaneController.h"

#include "mixvane/core/VersionLabel.h"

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

    if (handled || ! autoSend.load())
        return;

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

        case AutomaticSendRules::Verdict::send:
            send ({}, true);
            break;

        case AutomaticSendRules::Verdict::none:
        default:
            break;
    }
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
    const auto request = queue.start (takes.getEngineTakeId(), result, captureId,
                                      stems.collect (captureId, result.sampleRate), notes, automaticSend);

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

juce::String MixvaneController::versionLabel() const
{
    return VersionLabel::forNext (nextVersion.load(), forApproval);
}

juce::String MixvaneController::stemArchiveTitle() const
{
    return VersionLabel::stemArchiveTitle (getTarget().trackTitle, nextVersion.load(), forApproval);
}
