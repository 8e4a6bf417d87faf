#include "mixvane/core/UploadQueue.h"

#include "mixvane/core/MasterJson.h"
#include "mixvane/stems/StemArchive.h"

UploadQueue::UploadQueue (const Clock& clockToUse, Uploader& uploaderToUse, const LanecastLink::MixSide& linkToRead,
                          const SharedTrackTarget& targetToRead, TakeBook& takesToUse, const TakeStems& stemsToRead,
                          const LinkTake& linkTakeToUse, EngineCapture& captureToUse,
                          const SendPermission& permissionToAsk, BlockedSend& blockedToUse, ExportLogWriter& logToUse,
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
    , onSend (onSendToUse)
{
}

Uploader::Request UploadQueue::start (juce::int64 takeId, const CaptureEngine::Result& result, juce::int64 captureId,
                                      std::vector<StemPlanEntry> stemsToSend, const juce::String& notes,
                                      bool automaticSend, const TrackFigures& figures)
{
    // The run this one replaces keeps what it reached, its version too.
    capture.syncUploadTake();
    nameDisplacedUpload();
    retries.start (automaticSend);

    // Read now, not when the bounce was recorded: a track that the previous upload created is where
    // this version goes.
    const auto currentTarget = target.get();

    Uploader::Request request;
    request.file = result.file;
    request.target = currentTarget;
    request.newTrackTitle = currentTarget.trackId.isEmpty() ? currentTarget.trackTitle : juce::String();
    request.orderIndex = figures.orderIndex;
    request.notes = notes;
    request.versionLabel = figures.versionLabel;
    request.stems = stems.makePlan (result, captureId, std::move (stemsToSend), figures.stemArchiveTitle);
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
    takes.startUpload (takeId, request);
    return request;
}

void UploadQueue::logSent (const Uploader::Request& request)
{
    auto line = "sent automatically as " + request.versionLabel;

    if (request.stems.has_value())
        line << ", with " << (int) request.stems->stems.size() << " stems";

    log.queue (line);
}

// The uploader holds an earlier version: this one leaves the engine, which records the next export
// meanwhile, and waits with its stems in its take folder.
void UploadQueue::hold (const CaptureEngine::Result& result, juce::int64 captureId, juce::int64 takeId)
{
    waiting.push_back ({ result, captureId, stems.collect (captureId, result.sampleRate), takeId });
    takes.setPhase (takeId, MixvaneTake::queued);
    log.queue ("waiting for the upload before it; sent when that is done");
}

bool UploadQueue::isUploaderTaken() const
{
    return uploader.isBusy() || isRetryPending() || ! waiting.empty();
}

void UploadQueue::sendNext (const TrackFigures& figures)
{
    if (waiting.empty() || uploader.isBusy() || isRetryPending())
        return;

    if (! permission.isAutomaticSendAllowedNow())
    {
        keepUnsent ("automatic sending stopped");
        return;
    }

    if (const auto* take = takes.find (waiting.front().take);
        take != nullptr && ! permission.isAutomaticSendAllowed (*take))
    {
        keepUnsent (permission.whyNotSendable (*take));
        return;
    }

    if (link.anotherInstanceHasPrecedenceOnTrack())
    {
        blocked.set (blockedAnotherInstance);
        keepUnsent (blocked.getText());
        return;
    }

    auto bounce = std::move (waiting.front());
    waiting.erase (waiting.begin());
    logSent (start (bounce.take, bounce.result, bounce.captureId, std::move (bounce.stems), {}, true, figures));
}

void UploadQueue::keepUnsent (const juce::String& why)
{
    juce::StringArray lines;

    for (const auto& bounce : waiting)
    {
        lines.add (ExportLogWriter::unsentLine (why, bounce.result.file));

        if (auto* take = takes.find (bounce.take))
        {
            take->named = true;
            take->phase = MixvaneTake::discarded;
        }
    }

    waiting.clear();
    log.writeUnsent (lines);
}

bool UploadQueue::discard (juce::int64 takeId)
{
    return discardWhere ([takeId] (const WaitingBounce& bounce) { return bounce.take == takeId; });
}

bool UploadQueue::discard (const juce::File& file)
{
    return discardWhere ([&file] (const WaitingBounce& bounce) { return bounce.result.file == file; });
}

bool UploadQueue::discardWhere (const std::function<bool (const WaitingBounce&)>& isTheOne)
{
    const auto found = std::find_if (waiting.begin(), waiting.end(), isTheOne);

    if (found == waiting.end())
        return false;

    found->result.file.deleteFile();
    linkTake.deleteFolder (found->captureId);
    waiting.erase (found);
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
    log.writeUnsent ({ ExportLogWriter::unsentLine (uploader.getError(), uploader.getRequest().file) });
    takes.nameUploaderRun();
}

void UploadQueue::handleFailure()
{
    switch (retries.next (uploader.getState(), uploader.getCode(), clock.getMillisecondCounter()))
    {
        case UploadRetries::Step::giveUp:
            nameUploaderRunUnsent();
            blocked.set (blockedUploadFailed);
            blocked.report ("failed", 0);
            return;

        case UploadRetries::Step::schedule:
            log.queue ("the upload failed (" + uploader.getError() + "), trying again in " +
                       juce::String (retries.getDelayMs() / 1000) + " s");
            return;

        case UploadRetries::Step::retry:
            uploader.retry();
            return;

        case UploadRetries::Step::nothing:
        default:
            return;
    }
}
