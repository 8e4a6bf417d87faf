#include "mixvane/core/MixvaneController.h"

#include "mixvane/core/ExportLog.h"
#include "mixvane/service/JsonObject.h"
#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"

using LinkAtomic::exchange;
using LinkAtomic::load;

MixvaneController::MixvaneController (const Environment& environmentToUse, CaptureEngine& engineToUse,
                                      Uploader& uploaderToUse, LanecastLink::MixSide& linkToUse,
                                      AccountScope& accountScopeToUse, const std::atomic<bool>& autoSendToUse,
                                      const SharedTrackTarget& targetToUse)
    : environment (environmentToUse)
    , engine (engineToUse)
    , uploader (uploaderToUse)
    , link (linkToUse)
    , accountScope (accountScopeToUse)
    , autoSend (autoSendToUse)
    , target (targetToUse)
{
    onSend = [&uploader = uploader] (const Uploader::Request& request) { uploader.start (request); };

    // Only what happens from now on belongs in the log.
    lastVerdictCount = engine.verdictCount.load();
    lastOfflineEdgeCount = engine.offlineEdges.load();

    accountScope.addListener (this);
    startTimer (200);
}

// Worked out only when there is a line to write, not for every instance a host builds.
juce::File MixvaneController::getLogFile() const
{
    return ExportLog::getFile (environment.folders.getProductDataFolder());
}

MixvaneController::~MixvaneController()
{
    stopTimer();
    accountScope.removeListener (this);
    masterReference.clear();

    // An upload in flight, failed or waiting for its retry, and a take in review, are as unsent as the
    // bounces queued behind them.
    syncTakes();
    writeUnsentLines (bouncesLeftBehind ("the plug-in was removed"));

    keepWaitingBouncesUnsent ("the plug-in was removed");
}

void MixvaneController::timerCallback()
{
    syncTakes();

    if (stopExportWhoseHostStopped())
        return;

    updateArming();

    if (engine.state.load() == CaptureEngine::finished)
        evaluateCapture();
    else if (engine.state.load() == CaptureEngine::failed)
        releaseFailedCapture (engineTake);

    handleUploadFailure();
    sendWaitingBounce();
    writeExportLog();

    const auto uploaderState = uploader.getState();
    const auto uploadJustFinished = uploaderState == Uploader::done && lastUploaderState != Uploader::done;
    lastUploaderState = uploaderState;

    if (uploadJustFinished)
        releaseSentCapture();

    const auto engineState = engine.state.load();
    const auto engineIdle =
        engineState == CaptureEngine::idle || (engineState == CaptureEngine::capturing && engine.tentative.load());

    if (engineIdle && link.currentCaptureId != 0 && ! uploader.isBusy())
        resetTake (false);

    if (isAutoSendOn() && accountScope.isSignedIn() && isAccountRefreshDue (uploadJustFinished))
        refreshAccount();
}

// An export whose host stopped calling without clearing its offline flag would otherwise never end.
bool MixvaneController::stopExportWhoseHostStopped()
{
    if (engine.state.load() != CaptureEngine::capturing || engine.tentative.load() || ! engine.captureOffline.load())
        return false;

    if (Clock::elapsedSince (engine.lastCallbackMs.load(), now()) <= exportStopMs || isHostInsideACall())
        return false;

    engine.requestStop();
    link.endTake();
    return true;
}

// Our own wait for FIFO room runs inside the host's call; a stem's wait holds back our next call too, in a
// host that calls the plug-ins of its process one after the other. Neither is a host that stopped.
bool MixvaneController::isHostInsideACall() const
{
    return engine.waitingForRoom.load() || link.hasRecentRoomWait (exportStopMs);
}

void MixvaneController::updateArming()
{
    const auto loadedState = engine.state.load();
    const auto effective =
        loadedState == CaptureEngine::capturing && engine.tentative.load() ? (int) CaptureEngine::idle : loadedState;
    const auto time = now();
    const auto eligible = isEligibleToSend();

    if (cooldown && Clock::elapsedSince (engine.lastExportLikeMs.load(), time) > exportSettleMs)
        cooldown = false;

    engine.setAutoArm (eligible && ! cooldown && effective == CaptureEngine::idle);

    const auto wanted = eligible && ! cooldown;
    auto* file = link.getView();
    const auto primary = isMappedPrimary();

    if (file != nullptr)
    {
        link.armed = primary && wanted;

        if (primary && ! wanted)
            exchange (file->header.nextCaptureId, (juce::int64) 0);
        else if (primary && load (file->header.nextCaptureId) == 0)
            link.renewNextCaptureId();
    }

    const auto next = primary ? load (file->header.nextCaptureId) : (juce::int64) 0;

    // The export that started becomes the take the per-track instances prepared their files for. Its
    // stems are this instance's, so the stale-take rule below never sees them.
    if (next != 0 && link.currentCaptureId != next && holdsExportOfAnnouncedTake (effective))
    {
        adoptAnnouncedTake();
        staleTakeSince = 0;
        return;
    }

    // Per-track instances recorded under the announced id while this instance captured nothing.
    if (next != 0 && link.currentCaptureId != next && effective != CaptureEngine::capturing && isStaleTake (next))
    {
        if (staleTakeSince == 0)
        {
            staleTakeSince = time;
            return;
        }

        if (Clock::elapsedSince (staleTakeSince, time) <= staleTakeMs)
            return;

        deleteTakeFolder (next);
        link.renewNextCaptureId();
    }

    staleTakeSince = 0;
}

// Armed for the next export when one recorded now could be sent by itself, as the session's own take.
bool MixvaneController::isEligibleToSend() const
{
    MixvaneTake next;
    next.uid = accountScope.getSession().uid;
    return isAutomaticSendAllowed (next);
}

// A host may render a short song between two ticks, so an export that has already stopped or finished
// is still the announced take until it has been judged.
bool MixvaneController::holdsExportOfAnnouncedTake (int effectiveState) const
{
    if (! engine.startedByExport.load())
        return false;

    if (effectiveState == CaptureEngine::capturing || effectiveState == CaptureEngine::stopping)
        return true;

    return effectiveState == CaptureEngine::finished && engine.getResult().captureNumber != lastCaptureNumber;
}

void MixvaneController::adoptAnnouncedTake()
{
    // Read again: another module of the process may have renewed it since.
    if (const auto announced = load (link.getView()->header.nextCaptureId); announced != 0)
    {
        link.currentCaptureId = announced;
        exchange (link.getView()->header.captureId, announced);
    }
}

bool MixvaneController::isStaleTake (juce::int64 next) const
{
    for (const auto& slot : link.listTakeSlots (next))
        if (slot.status == linkSlotRecording || slot.status == linkSlotDone)
            return true;

    return false;
}

void MixvaneController::resetTake (bool deleteFolder)
{
    if (deleteFolder && link.currentCaptureId != 0)
        deleteTakeFolder (link.currentCaptureId);

    link.currentCaptureId = 0;

    if (! isMappedPrimary())
        return;

    auto& header = link.getView()->header;
    exchange (header.takeState, (juce::int32) linkTakeIdle);
    exchange (header.captureId, (juce::int64) 0);

    // So that the next export never records into a take folder that was used before.
    if (load (header.nextCaptureId) != 0)
        link.renewNextCaptureId();
}

void MixvaneController::deleteTakeFolder (juce::int64 captureId) const
{
    const auto folder = LanecastLink::getTakeFolder (environment.folders, captureId);

    if (folder != juce::File() && folder.isDirectory())
        folder.deleteRecursively();
}

bool MixvaneController::isMappedPrimary() const
{
    return link.getView() != nullptr && link.isPrimary();
}

//==============================================================================
void MixvaneController::refreshAccount()
{
    if (accountRefreshInFlight || ! accountScope.isSignedIn())
        return;

    accountRefreshInFlight = true;
    lastAccountRefresh = now();

    accountScope.call ("pluginAccount", makeJsonObject ({}),
                       [controller = juce::WeakReference<MixvaneController> (this)] (const VelmoraApi::Result& result)
                       {
                           if (controller == nullptr)
                               return;

                           controller->accountRefreshInFlight = false;
                           const auto answer = result.succeeded() ? AccountAnswer::read (result.data) : std::nullopt;
                           controller->accountRefreshFailed = ! answer.has_value();

                           if (answer.has_value())
                               controller->storeAccountFigures (*answer);
                           else
                               controller->lastAccountFailure = controller->now();
                       });
}

void MixvaneController::takeAccountAnswer (const AccountAnswer& answer)
{
    storeAccountFigures (answer);
    lastAccountRefresh = now();
}

void MixvaneController::storeAccountFigures (const AccountAnswer& answer)
{
    accountKnown = true;
    bytesUsed = answer.bytesUsed;
    storageLimit = answer.storageLimit;
    unlimited = answer.unlimited;
}

// Another account's storage must not judge this one's sends: the figures wait for its own answer.
void MixvaneController::accountScopeChanged()
{
    accountKnown = false;
    unlimited = false;
    bytesUsed = 0;
    storageLimit = 0;
    accountRefreshInFlight = false;
    accountRefreshFailed = false;
}

bool MixvaneController::isAccountRefreshDue (bool uploadJustFinished) const
{
    if (uploadJustFinished)
        return true;

    // A failing service is asked again only after a pause, not at every tick.
    if (accountRefreshFailed && Clock::elapsedSince (lastAccountFailure, now()) < accountRetryMs)
        return false;

    return ! accountKnown || Clock::elapsedSince (lastAccountRefresh, now()) > accountRefreshMs;
}
