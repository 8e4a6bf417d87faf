#include "mixvane/core/MixvaneController.h"

#include "mixvane/core/ExportLog.h"
#include "mixvane/core/LostAudio.h"
#include "mixvane/core/MasterJson.h"
#include "mixvane/core/StorageSize.h"
#include "mixvane/service/JsonObject.h"
#include "mixvane/stems/StemArchive.h"
#include "shared/capture/CaptureMetadata.h"

#include <cmath>

namespace
{
    // The service's figures are untrusted: a difference that overflows saturates instead.
    juce::int64 storageLeft (juce::int64 limit, juce::int64 used) noexcept
    {
        juce::int64 left = 0;

        if (__builtin_sub_overflow (limit, used, &left))
            return limit > used ? std::numeric_limits<juce::int64>::max() : std::numeric_limits<juce::int64>::min();

        return left;
    }
} // namespace

void MixvaneController::evaluateCapture()
{
    const auto time = now();
    const auto result = engine.getResult();

    if (result.captureNumber != lastCaptureNumber)
        noteNewCapture (result, time);

    if (! getStemWaitStatus().waiting)
    {
        alignEngineCapture();

        // Told once, when the stems that the take waits for have finished.
        if (lostAudioCheckedCapture != result.captureNumber)
        {
            lostAudioCheckedCapture = result.captureNumber;

            if (const auto lost = describeLostAudio (result); lost.isNotEmpty())
                queueLog ("audio was lost while recording: " + lost);
        }
    }

    if (handled || ! isAutoSendOn())
        return;

    const auto isExport = engine.startedByExport.load();

    if (forApproval)
    {
        handled = true;
        setBlockedReason (blockedForApproval);
        return;
    }

    if (isExport && engine.offlinePasses.load() > result.offlinePassesAtStart)
    {
        cooldown = true;
        blockAndDiscard (blockedStemExport);
        return;
    }

    // A stem export's next pass starts within this time; only then is this pass known to be one.
    if (isExport && Clock::elapsedSince (captureEndTime, time) < exportSettleMs)
        return;

    if (result.peak <= 0.0f)
    {
        if (isExport)
        {
            blockAndDiscard (blockedSilent);
        }
        else
        {
            handled = true;
            setBlockedReason (blockedSilent);
        }

        return;
    }

    if (isExport && result.seconds < minExportSeconds)
    {
        blockAndDiscard (blockedTooShort);
        return;
    }

    if (getStemWaitStatus().waiting)
        return;

    if (holdForLostAudio (result))
        return;

    if (refuseAutomaticSend())
        return;

    if (blockForStorage (result))
        return;

    // Versions reach the service in the order they were recorded.
    if (uploader.isBusy() || isRetryPending() || ! waitingBounces.empty())
    {
        holdForUploader();
        return;
    }

    send ({}, true);
}

// The rule of a manual Send holds for an automatic one too: the take waits in review for its user.
bool MixvaneController::refuseAutomaticSend()
{
    const auto* take = findTake (engineTake);

    if (take != nullptr && isAutomaticSendAllowed (*take))
        return false;

    handled = true;
    const auto why = take != nullptr ? whyNotSendable (*take) : juce::String();
    queueLog ("not sent automatically: " + (why.isNotEmpty() ? why : juce::String ("automatic sending stopped")) +
              "; the bounce waits in review");
    return true;
}

void MixvaneController::noteNewCapture (const CaptureEngine::Result& result, juce::uint32 time)
{
    lastCaptureNumber = result.captureNumber;
    captureEndTime = time;
    handled = false;

    // A failure is news only until the next capture.
    failedCaptureTake = 0;
    link.endTake();

    auto line = "recorded " + ExportLog::oneDecimal (result.seconds) + " s, started by " + result.detectedBy;

    if (result.renderSpeed > 0.0 && std::isfinite (result.renderSpeed))
        line << " (" << ExportLog::oneDecimal (result.renderSpeed) << "x real time)";

    queueLog (line);
}

// A failed automatic upload waiting for its next attempt keeps its place: a new send would replace it.
bool MixvaneController::isRetryPending() const noexcept
{
    return uploader.getState() == Uploader::failed && automatic && ! gaveUp;
}

bool MixvaneController::blockForStorage (const CaptureEngine::Result& result)
{
    if (! accountKnown || unlimited)
        return false;

    auto needed = juce::jmax ((juce::int64) 0, result.file.getSize());

    if (const auto plan = planStemUpload (result))
        if (const auto zipBytes = estimateStemZip (*plan).zipBytes; zipBytes <= maximumStemZipBytes)
            needed += zipBytes;

    if (needed <= storageLeft (storageLimit, bytesUsed))
        return false;

    handled = true;
    neededBytes = needed;
    setBlockedReason (blockedStorage);
    reportBlocked ("storage", needed);
    return true;
}

juce::String MixvaneController::describeLostAudio (const CaptureEngine::Result& result) const
{
    return LostAudio::describe (result, link.listTakeSlots (link.currentCaptureId));
}

// A take with gaps is not the version the user rendered: it waits in review, where they hear it first.
bool MixvaneController::holdForLostAudio (const CaptureEngine::Result& result)
{
    if (describeLostAudio (result).isEmpty())
        return false;

    handled = true;
    setBlockedReason (blockedLostAudio);
    return true;
}

bool MixvaneController::canSendCapture() const
{
    return engine.state.load() == CaptureEngine::finished && ! uploader.isBusy() && ! isRetryPending() &&
           waitingBounces.empty() && ! isUploadOf (engine.getResult().file);
}

// The bounce is the uploader's: in flight, failed and not yet discarded, or sent.
bool MixvaneController::isUploadOf (const juce::File& bounce) const
{
    return uploader.getState() != Uploader::idle && uploader.getRequest().file == bounce;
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
    auto stems = collectStems (captureId, result.sampleRate);
    const auto request = startUpload (engineTake, result, captureId, std::move (stems), notes, automaticSend);

    if (automaticSend)
    {
        queueSentLine (request);

        // The WAV and the take folder stay for the uploader.
        readyForNextExport();
    }

    return true;
}

Uploader::Request MixvaneController::startUpload (juce::int64 takeId, const CaptureEngine::Result& result,
                                                  juce::int64 captureId, std::vector<StemPlanEntry> stems,
                                                  const juce::String& notes, bool automaticSend)
{
    // The run this one replaces keeps what it reached, its version too.
    syncUploadTake();
    nameDisplacedUpload();

    automatic = automaticSend;
    retries = 0;
    retryScheduled = false;
    gaveUp = false;

    // Read now, not when the bounce was recorded: a track that the previous upload created is where
    // this version goes.
    const auto currentTarget = target.get();

    Uploader::Request request;
    request.file = result.file;
    request.target = currentTarget;
    request.newTrackTitle = currentTarget.trackId.isEmpty() ? currentTarget.trackTitle : juce::String();
    request.orderIndex = orderIndex;
    request.notes = notes;
    request.versionLabel = versionLabel();
    request.stems = makeStemPlan (result, captureId, std::move (stems));
    request.automatic = automaticSend;

    if (request.stems.has_value())
    {
        writeMasterJson (result, request.stems->zipFile.getParentDirectory());

        if (estimateStemZip (*request.stems).zipBytes > maximumStemZipBytes)
        {
            request.stems.reset();
            request.stemLimitExceeded = true;
        }
    }

    onSend (request);

    if (auto* take = findTake (takeId))
    {
        take->request = request;
        take->run = uploader.getRunNumber();
        take->phase = MixvaneTake::uploading;
        take->failure.clear();
        uploadTake = takeId;
    }

    return request;
}

void MixvaneController::queueSentLine (const Uploader::Request& request)
{
    auto line = "sent automatically as " + request.versionLabel;

    if (request.stems.has_value())
        line << ", with " << (int) request.stems->stems.size() << " stems";

    queueLog (line);
}

// The uploader holds an earlier version: this one leaves the engine, which records the next export
// meanwhile, and waits with its stems in its take folder.
void MixvaneController::holdForUploader()
{
    handled = true;

    const auto result = engine.getResult();
    const auto captureId = link.currentCaptureId;
    waitingBounces.push_back ({ result, captureId, collectStems (captureId, result.sampleRate), engineTake });
    setPhase (engineTake, MixvaneTake::queued);
    queueLog ("waiting for the upload before it; sent when that is done");
    readyForNextExport();
}

// Armed in the same tick that announces the next take: an export that starts before the next tick
// is recorded too, and its tracks never wait for a mix side that is not armed.
void MixvaneController::readyForNextExport()
{
    freeFinishedEngine();
    resetTake (false);
    updateArming();
}

void MixvaneController::sendWaitingBounce()
{
    if (waitingBounces.empty() || uploader.isBusy() || isRetryPending())
        return;

    if (! isEligibleToSend())
    {
        keepWaitingBouncesUnsent ("automatic sending stopped");
        return;
    }

    if (const auto* take = findTake (waitingBounces.front().take); take != nullptr && ! isAutomaticSendAllowed (*take))
    {
        keepWaitingBouncesUnsent (whyNotSendable (*take));
        return;
    }

    if (link.anotherInstanceHasPrecedenceOnTrack())
    {
        setBlockedReason (blockedAnotherInstance);
        keepWaitingBouncesUnsent (blockedReasonText());
        return;
    }

    auto bounce = std::move (waitingBounces.front());
    waitingBounces.erase (waitingBounces.begin());
    queueSentLine (startUpload (bounce.take, bounce.result, bounce.captureId, std::move (bounce.stems), {}, true));
}

juce::String MixvaneController::unsentLine (const juce::String& why, const juce::File& bounce)
{
    return "not sent (" + why + "): the bounce stays in " + bounce.getFullPathName();
}

void MixvaneController::keepWaitingBouncesUnsent (const juce::String& why)
{
    juce::StringArray lines;

    for (const auto& bounce : waitingBounces)
    {
        lines.add (unsentLine (why, bounce.result.file));

        if (auto* take = findTake (bounce.take))
        {
            take->named = true;
            take->phase = MixvaneTake::discarded;
        }
    }

    waitingBounces.clear();
    writeUnsentLines (lines);
}

// Written at once, also with automatic sending off: the user must learn where these bounces are.
void MixvaneController::writeUnsentLines (const juce::StringArray& lines)
{
    if (! lines.isEmpty())
        ExportLog::append (getLogFile(), environment.clock.getCurrentTime(), hostDescription, lines);
}

// A failed upload that a new start replaces is never sent: its bounce stays, named in the log. One that
// was given up was named then.
void MixvaneController::nameDisplacedUpload()
{
    if (uploader.getState() == Uploader::failed && ! (automatic && gaveUp))
    {
        writeUnsentLines ({ unsentLine (uploader.getError(), uploader.getRequest().file) });

        if (auto* take = findTake (uploadTake); take != nullptr && take->run == uploader.getRunNumber())
            take->named = true;
    }
}

void MixvaneController::freeFinishedEngine()
{
    for (auto finishedState : { (int) CaptureEngine::finished, (int) CaptureEngine::failed })
    {
        auto expected = finishedState;

        if (engine.state.compare_exchange_strong (expected, CaptureEngine::idle))
            return;
    }
}

// A manual send keeps its capture in the engine, so that Cancel returns to its review. Once the upload is
// done the engine is free for the next export, whether or not a window watched it.
void MixvaneController::releaseSentCapture()
{
    const auto& request = uploader.getRequest();

    if (request.automatic || engine.state.load() != CaptureEngine::finished || engine.getResult().file != request.file)
        return;

    readyForNextExport();
}

// The user's Done on a manual upload's outcome: the engine lets go of that capture, and of no other.
void MixvaneController::releaseSentCapture (const MixvaneTake& take)
{
    if (take.request.automatic || engine.state.load() != CaptureEngine::finished || engine.tentative.load() ||
        engine.getResult().file != take.request.file)
        return;

    engine.acknowledgeResult (true);
    resetTake (false);
    engineTake = 0;
}

TakeCommandResult MixvaneController::releaseFailedCapture (juce::int64 takeId)
{
    syncTakes();
    auto* take = findTake (takeId);

    if (take == nullptr || takeId != engineTake || ! take->captureFailed ||
        engine.state.load() != CaptureEngine::failed)
        return refused();

    queueLog ("the bounce couldn't be saved: " + take->failure);
    failedCaptureTake = takeId;
    discardCapture();

    // Armed again at once: the next export may find the folder writable again.
    updateArming();
    return applied (takeId);
}

void MixvaneController::blockAndDiscard (int reason)
{
    handled = true;
    setPhase (engineTake, MixvaneTake::discarded);
    setBlockedReason (reason);
    engine.acknowledgeResult (true);
    resetTake (true);
}

void MixvaneController::discardCapture()
{
    handled = true;
    setPhase (engineTake, MixvaneTake::discarded);
    engine.acknowledgeResult (true);
    resetTake (true);
}

void MixvaneController::discardUpload()
{
    const auto request = uploader.getRequest();
    uploader.cancel();

    request.file.deleteFile();

    if (request.stems.has_value())
    {
        const auto takeFolder = request.stems->zipFile.getParentDirectory();

        if (takeFolder != juce::File() && takeFolder.isDirectory())
            takeFolder.deleteRecursively();
    }

    // An automatic send freed the engine and the take when it was sent; a manual one frees only its own
    // capture, never one recorded since.
    if (! request.automatic && engine.state.load() == CaptureEngine::finished &&
        engine.getResult().file == request.file)
    {
        freeFinishedEngine();
        resetTake (false);
        engineTake = 0;
    }
}

void MixvaneController::discardBounce (const juce::File& bounce)
{
    if (engine.state.load() == CaptureEngine::finished && engine.getResult().file == bounce)
    {
        discardCapture();
        return;
    }

    if (uploader.getRequest().file == bounce && (uploader.isBusy() || uploader.getState() == Uploader::failed))
    {
        discardUpload();
        return;
    }

    for (auto bounceWaiting = waitingBounces.begin(); bounceWaiting != waitingBounces.end(); ++bounceWaiting)
    {
        if (bounceWaiting->result.file == bounce)
        {
            bounce.deleteFile();
            deleteTakeFolder (bounceWaiting->captureId);
            waitingBounces.erase (bounceWaiting);
            return;
        }
    }
}

//==============================================================================
juce::String MixvaneController::versionLabel() const
{
    if (forApproval)
        return "a new version";

    const auto version = nextVersion.load();
    return version <= 0 ? juce::String ("the next version") : "v" + juce::String (version);
}

void MixvaneController::setBlockedReason (int reason)
{
    blockedReason = reason;
    blockedReasonTime = now();

    if (reason != blockedNone)
        queueLog ("not sent automatically: " + blockedReasonText());
}

int MixvaneController::getRecentBlockedReason (juce::uint32 maxAgeMs) const
{
    return blockedReason != blockedNone && Clock::elapsedSince (blockedReasonTime, now()) < maxAgeMs
               ? blockedReason
               : (int) blockedNone;
}

juce::String MixvaneController::blockedReasonText() const
{
    switch (blockedReason)
    {
        case blockedSilent:
            return "Silent bounce: not sent automatically";
        case blockedTooShort:
            return "Export shorter than " + juce::String ((int) minExportSeconds) + " s: not sent to Velmora";
        case blockedStemExport:
            return "Stem export from your DAW: not sent to Velmora";
        case blockedStorage:
            return "Not enough storage: " + formatStorageSize (neededBytes) + " needed, " +
                   formatStorageSize (juce::jmax ((juce::int64) 0, storageLeft (storageLimit, bytesUsed))) + " left";
        case blockedForApproval:
            return "Collaborators send for approval: this bounce waits in Review";
        case blockedUploadFailed:
            return "The bounce couldn't be sent: " + uploader.getError();
        case blockedAnotherInstance:
            return "Another Velmora Mixvane in this session sends to this track. Link this one to another track";
        case blockedLostAudio:
            return "Audio was lost while recording: this bounce waits in Review";
        default:
            return {};
    }
}

void MixvaneController::reportBlocked (const juce::String& reason, juce::int64 bytesNeeded)
{
    const auto linked = getTarget();
    accountScope.call ("pluginReportBlocked",
                       makeJsonObject ({ { "reason", reason },
                                         { "artistID", linked.artistId },
                                         { "projectID", linked.projectId },
                                         { "trackID", linked.trackId },
                                         { "trackTitle", linked.trackTitle },
                                         { "neededBytes", bytesNeeded } }),
                       [] (const VelmoraApi::Result&) {});
}
