/*
 * Retries failed automatic uploads after the delays in retryDelaysMs, and writes the export log.
 * handleUploadFailure schedules in two steps: one call records the failure time and logs the wait,
 * and later calls fire uploader.retry once that delay has passed. gaveUp makes giving up happen
 * once per upload. writeExportLog turns changes in the engine's export-detection counters, plus
 * the queued lines, into one log append.
 */
#include "mixvane/core/MixvaneController.h"

#include "mixvane/core/ExportLog.h"

namespace
{
    // No answer, a request to slow down and server errors may pass; anything else will fail again.
    bool isWorthRetrying (int code) noexcept
    {
        return code == 0 || code == 429 || code >= 500;
    }
} // namespace

void MixvaneController::handleUploadFailure()
{
    // Any state but failed clears a pending schedule, so a later failure starts its own wait.
    if (uploader.getState() != Uploader::failed)
    {
        retryScheduled = false;
        return;
    }

    // The user retries a manual upload from the capture panel.
    if (! automatic)
        return;

    // Once retries equals retryDelaysMs.size(), every delay has been used; gaveUp keeps the unsent
    // line and the service report to one each.
    if (! isWorthRetrying (uploader.getCode()) || retries >= (int) retryDelaysMs.size())
    {
        if (gaveUp)
            return;

        gaveUp = true;
        writeUnsentLines ({ unsentLine (uploader.getError(), uploader.getRequest().file) });

        // The take is marked named only while its record still belongs to the failed run.
        if (auto* take = findTake (uploadTake); take != nullptr && take->run == uploader.getRunNumber())
            take->named = true;
        setBlockedReason (blockedUploadFailed);
        reportBlocked ("failed", 0);
        return;
    }

    // With retries at 0 the first delay applies; after uploader.retry, retries is 1 and a second
    // failure waits the next delay.
    const auto delay = retryDelaysMs[(size_t) retries];

    if (! retryScheduled)
    {
        retryScheduled = true;
        retryScheduledTime = now();
        queueLog ("the upload failed (" + uploader.getError() + "), trying again in " + juce::String (delay / 1000) +
                  " s");
        return;
    }

    if (Clock::elapsedSince (retryScheduledTime, now()) < delay)
        return;

    ++retries;
    retryScheduled = false;
    uploader.retry();
}

void MixvaneController::writeExportLog()
{
    const auto verdictCount = engine.getExportDetection().getVerdictCount();
    const auto offlineEdgeCount = engine.getExportDetection().getOfflineEdges();

    // With automatic sending off, the counters still catch up, so changes seen now are never
    // logged once it is turned on.
    if (! isAutoSendOn())
    {
        lastVerdictCount = verdictCount;
        lastOfflineEdgeCount = offlineEdgeCount;
        logQueue.clear();
        return;
    }

    juce::StringArray lines;

    // Only the latest verdict counts, however many came since the last tick.
    if (verdictCount != lastVerdictCount)
    {
        lastVerdictCount = verdictCount;
        lines.add ("transport run at " + ExportLog::oneDecimal (engine.getExportDetection().getLastSpeed()) +
                   "x real time: " + (engine.getExportDetection().wasLastVerdictExport() ? "an export" : "playback"));
    }

    if (offlineEdgeCount != lastOfflineEdgeCount)
    {
        lastOfflineEdgeCount = offlineEdgeCount;
        lines.add ("the DAW switched to offline rendering");
    }

    // Detection lines come first, then the queued lines, all in one append.
    lines.addArray (logQueue);
    logQueue.clear();

    if (! lines.isEmpty())
        ExportLog::append (getLogFile(), environment.clock.getCurrentTime(), hostDescription, lines);
}
