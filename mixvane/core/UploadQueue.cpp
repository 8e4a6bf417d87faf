#include "mixvane/core/UploadQueue.h"

#include "mixvane/core/MasterJson.h"
#include "mixvane/core/VersionLabel.h"
#include "mixvane/service/UnfinishedUpload.h"
#include "mixvane/stems/StemArchive.h"

namespace
{
    // A version that arrived is sent: only its stems can still be missing.
    juce::String stemsLeftLine (const Uploader& uploader)
    {
        const auto& request = uploader.getRequest();
        const auto folder = request.stems.has_value() ? request.stems->zipFile.getParentDirectory() : juce::File();

        return VersionLabel::forArrived (uploader.getVersionNumber(), uploader.isPending()) +
               " is in Velmora without its stems (" + uploader.getError() + "): they stay in " +
               folder.getFullPathName();
    }
} // namespace

UploadQueue::UploadQueue (const Clock& clockToUse, Uploader& uploaderToUse, const LanecastLink::MixSide& linkToRead,
                          const SharedTrackTarget& targetToRead, TakeBook& takesToUse, const TakeStems& stemsToRead,
                          const LinkTake& linkTakeToUse, EngineCapture& captureToUse,
                          const SendPermission& permissionToAsk, BlockedSend& blockedToUse, ExportLogWriter& logToUse,
                          const std::atomic<bool>& autoSendToRead,
                          const std::function<void (const Uploader::Request&)>& onSendToUse)
    : clock (clockToUse)
    , uploader (uploaderToUse)
    , link (linkToRead)
    , target (targetToRead)
    , takes (takesToUse)
    , stems (stemsToRead)
    , linkTake (linkTakeToUse)
    , capture (captureToUse)
    , permission (permissionToAsk)
    , blocked (blockedToUse)
    , log (logToUse)
    , autoSend (autoSendToRead)
    , onSend (onSendToUse)
{
}

Uploader::Request UploadQueue::start (juce::int64 takeId, const CaptureEngine::Result& result, juce::int64 captureId,
                                      std::vector<StemPlanEntry> stemsToSend, const juce::String& notes,
                                      bool automaticSend)
{
    // The run this one replaces keeps what it reached, its version too.
    capture.syncUploadTake();
    nameDisplacedUpload();
    retries.start (automaticSend);

    MixvaneTake unrecorded;
    auto* take = takes.find (takeId);

    if (take == nullptr)
        take = &unrecorded;

    // A take recorded before anyone signed in, or with no track linked, gets them from its Send.
    if (take->uid.isEmpty() || ! take->target.isLinked())
        takes.recordFor (*take);

    const auto& record = *take;

    Uploader::Request request;
    request.file = result.file;
    request.target = record.target;
    request.newTrackTitle = record.target.trackId.isEmpty() ? record.target.trackTitle : juce::String();
    request.orderIndex = record.orderIndex;
    request.notes = notes;
    request.versionLabel = VersionLabel::forNext (record.nextVersion, record.forApproval);
    request.stems = stems.makePlan (
        result, captureId, std::move (stemsToSend),
        VersionLabel::stemArchiveTitle (record.target.trackTitle, record.nextVersion, record.forApproval));
    request.automatic = automaticSend;
    request.account = record.uid;
    request.accountName = record.accountName;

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
    takes.startUpload (takeId, request);
    return request;
}

void UploadQueue::restart (juce::int64 takeId)
{
    auto* take = takes.find (takeId);

    if (take == nullptr)
        return;

    capture.syncUploadTake();
    nameDisplacedUpload();

    // The user's own Try again: a failure of it waits for the user, as a manual send's does.
    retries.start (false);
    take->waitNamed = false;

    const auto request = take->request;
    onSend (request);
    takes.startUpload (takeId, request);
}

void UploadQueue::logSent (const Uploader::Request& request)
{
    auto line = "sent automatically as " + request.versionLabel;

    // The stems are named once they are attached: the version may arrive without them.
    if (request.stems.has_value())
        line << ", stems to follow: " << (int) request.stems->stems.size();

    log.queue (line);
}

void UploadQueue::logDone()
{
    if (uploader.getState() != Uploader::done || ! uploader.isAttached() || uploader.getRunNumber() == loggedRun)
        return;

    loggedRun = uploader.getRunNumber();
    log.queue (VersionLabel::forArrived (uploader.getVersionNumber(), uploader.isPending()) + " arrived with " +
               juce::String (uploader.getStemCount()) + " stems");
}

void UploadQueue::keepUnfinishedUploads (const juce::File& capturesFolder)
{
    const auto now = clock.currentTimeMillis();
    const auto& request = uploader.getRequest();
    const auto state = uploader.getState();

    if (uploader.isFinalized() && request.stems.has_value() && state != Uploader::done && state != Uploader::idle &&
        now - lastRenew >= unfinishedRenewMs)
    {
        lastRenew = now;
        UnfinishedUpload::renew (request.stems->zipFile.getParentDirectory(), now);
    }

    // At the first tick of a start, then now and then: one left by a process that died shows when its
    // note grows old.
    if (unfinishedLooked && now - lastUnfinishedLook < unfinishedAbandonedMs)
        return;

    unfinishedLooked = true;
    lastUnfinishedLook = now;
    juce::StringArray lines;

    for (const auto& left : UnfinishedUpload::collectAbandoned (capturesFolder, now, unfinishedAbandonedMs))
        lines.add (left.versionText +
                   " arrived without its stems: its upload stopped before they were sent; they stay in " +
                   left.takeFolder.getFullPathName());

    log.writeUnsent (lines);
}

// The uploader holds an earlier version: this one leaves the engine, which records the next export
// meanwhile, and waits with its stems in its take folder.
void UploadQueue::hold (const CaptureEngine::Result& result, juce::int64 captureId, juce::int64 takeId)
{
    if (auto* take = takes.find (takeId))
    {
        take->result = result;
        take->captureId = captureId;
        take->stems = stems.collect (captureId, result.sampleRate);
    }

    takes.setPhase (takeId, MixvaneTake::queued);
    log.queue ("waiting for the upload before it; sent when that is done");
}

bool UploadQueue::isRetryPending() const noexcept
{
    const auto state = uploader.getState();
    return retries.isPending (state) || (state == Uploader::failed && uploader.getCode() == Uploader::accountAwayCode);
}

bool UploadQueue::isUploaderTaken() const
{
    return uploader.isBusy() || isRetryPending() || takes.getOldestQueued() != 0;
}

void UploadQueue::sendNext()
{
    const auto oldest = takes.getOldestQueued();

    if (oldest == 0 || uploader.isBusy() || isRetryPending())
        return;

    // Only the user's own choice drops what waits; a session that went or a track unlinked holds it.
    if (! autoSend.load())
    {
        keepUnsent ("automatic sending stopped");
        return;
    }

    auto* take = takes.find (oldest);

    if (const auto why = permission.whyNotSendable (*take); why.isNotEmpty())
    {
        namesWait (*take, why);
        return;
    }

    if (link.anotherInstanceHasPrecedenceOnTrack())
    {
        blocked.set (blockedAnotherInstance);
        keepUnsent (blocked.getText());
        return;
    }

    take->waitNamed = false;
    const auto result = take->result;
    const auto captureId = take->captureId;
    auto waitingStems = std::move (take->stems);
    logSent (start (oldest, result, captureId, std::move (waitingStems), {}, true));
}

bool UploadQueue::namesWait (MixvaneTake& take, const juce::String& why)
{
    if (take.waitNamed)
        return false;

    take.waitNamed = true;
    log.queue (permission.whyWaiting (take, why));
    return true;
}

void UploadQueue::keepUnsent (const juce::String& why)
{
    juce::StringArray lines;

    for (const auto id : takes.getQueued())
    {
        if (auto* take = takes.find (id))
        {
            lines.add (ExportLogWriter::unsentLine (why, take->result.file));
            take->named = true;
            take->stems.clear();
        }

        takes.setPhase (id, MixvaneTake::discarded);
    }

    log.writeUnsent (lines);
}

bool UploadQueue::discard (juce::int64 takeId)
{
    auto* take = takes.find (takeId);

    if (take == nullptr || take->phase != MixvaneTake::queued)
        return false;

    take->result.file.deleteFile();
    linkTake.deleteFolder (take->captureId);
    take->stems.clear();
    return true;
}

// A failed upload that a new start replaces is never sent: its bounce stays, named in the log. One that
// was given up was named then.
void UploadQueue::nameDisplacedUpload()
{
    if (uploader.getState() == Uploader::failed && ! retries.wasGivenUp())
        nameUploaderRunUnsent();
}

void UploadQueue::nameUploaderRunUnsent()
{
    const auto line = uploader.isFinalized()
                          ? stemsLeftLine (uploader)
                          : ExportLogWriter::unsentLine (uploader.getError(), uploader.getRequest().file);
    log.writeUnsent ({ line });
    takes.nameUploaderRun();
}

MixvaneTake* UploadQueue::uploaderRunTake()
{
    auto* take = takes.find (takes.getUploadTakeId());
    return take != nullptr && takes.isUploaderRun (*take) ? take : nullptr;
}

void UploadQueue::handleFailure()
{
    auto* take = uploaderRunTake();
    const auto why = take != nullptr ? permission.whyNotSendable (*take) : juce::String();

    // Stopped because its account went: it goes on where it stopped once that account is back.
    if (uploader.getState() == Uploader::failed && uploader.getCode() == Uploader::accountAwayCode)
    {
        const auto accountBack =
            take != nullptr ? why.isEmpty() : permission.isSignedInAs (uploader.getRequest().account);

        if (! accountBack)
        {
            if (take != nullptr)
                namesWait (*take, why);

            return;
        }

        if (take != nullptr)
            take->waitNamed = false;

        uploader.retry();
        return;
    }

    switch (retries.next (uploader.getState(), uploader.getCode(), clock.getMillisecondCounter(), why.isEmpty()))
    {
        case UploadRetries::Step::giveUp:
            nameUploaderRunUnsent();

            // A version that arrived is sent: it is never reported as a bounce that could not be.
            if (uploader.isFinalized())
                return;

            blocked.set (blockedUploadFailed);
            blocked.report ("failed", 0);
            return;

        case UploadRetries::Step::schedule:
            log.queue ("the upload failed (" + uploader.getError() + "), trying again in " +
                       juce::String (retries.getDelayMs() / 1000) + " s");
            return;

        case UploadRetries::Step::retry:
            if (take != nullptr)
                take->waitNamed = false;

            uploader.retry();
            return;

        case UploadRetries::Step::wait:
            if (take != nullptr)
                namesWait (*take, why);

            return;

        case UploadRetries::Step::nothing:
        default:
            return;
    }
}
