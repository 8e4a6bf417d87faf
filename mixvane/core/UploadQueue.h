#pragma once

#include "mixvane/core/BlockedSend.h"
#include "mixvane/core/EngineCapture.h"
#include "mixvane/core/ExportLogWriter.h"
#include "mixvane/core/SendPermission.h"
#include "mixvane/core/TakeBook.h"
#include "mixvane/core/TakeStems.h"
#include "mixvane/core/UploadRetries.h"
#include "mixvane/service/Uploader.h"

#include <atomic>
#include <functional>
#include <vector>

/** Hands takes to the uploader one at a time, in the order they were recorded: the request built from a
    take's own record, the takes that wait in the queue phase while an upload runs, and the retries of a
    failed automatic upload. Every start, retry and next start asks the sending rule of the take first.
    A private part of the automatic-send controller; message thread only.
*/
class UploadQueue
{
public:
    /** onSend is the controller's hand-over to the uploader. */
    UploadQueue (const Clock& clock, Uploader& uploader, const LanecastLink::MixSide& link,
                 const SharedTrackTarget& target, TakeBook& takes, const TakeStems& stems, const LinkTake& linkTake,
                 EngineCapture& capture, const SendPermission& permission, BlockedSend& blocked, ExportLogWriter& log,
                 const std::atomic<bool>& autoSend, const std::function<void (const Uploader::Request&)>& onSend);

    /** Builds the take's request from its own record, its account, track and version, and hands it to
        the uploader.
    */
    Uploader::Request start (juce::int64 takeId, const CaptureEngine::Result& result, juce::int64 captureId,
                             std::vector<StemPlanEntry> stems, const juce::String& notes, bool automaticSend);

    /** Sends a failed take again from its first step, as a new run: a later upload took its run. */
    void restart (juce::int64 takeId);

    /** Logs what an automatic send sent. */
    void logSent (const Uploader::Request& request);

    /** Logs the stems of an upload that is done, once they are attached. */
    void logDone();

    /** Renews the note of the version whose stems the uploader still works on, and names in the log, once,
        each version in the captures folder whose upload stopped before its stems were attached.
    */
    void keepUnfinishedUploads (const juce::File& capturesFolder);

    static constexpr juce::int64 unfinishedRenewMs = 20000;
    static constexpr juce::int64 unfinishedAbandonedMs = 60000;

    /** A finished export taken out of the engine, with its stems, to wait until the uploader is free. */
    void hold (const CaptureEngine::Result& result, juce::int64 captureId, juce::int64 takeId);

    /** An upload runs, a retry waits or bounces wait for the uploader. */
    bool isUploaderTaken() const;

    /** A failed automatic upload waiting for its next attempt, or an upload waiting for its account to
        sign in again, keeps its place: a new send would replace it.
    */
    bool isRetryPending() const noexcept;

    bool wasGivenUp() const noexcept { return retries.wasGivenUp(); }

    /** Sends the oldest waiting take once the uploader is free and it may be sent; with automatic sending
        switched off, names them all as unsent.
    */
    void sendNext();

    /** Names every waiting take's bounce in the log as unsent, and drops them. */
    void keepUnsent (const juce::String& why);

    /** Deletes the waiting bounce of this take and its take folder. */
    bool discard (juce::int64 takeId);

    int size() const { return takes.countQueued(); }

    /** Tries a failed automatic upload again after its pause, or gives it up; goes on with an upload that
        waited for its account once that account is back.
    */
    void handleFailure();

private:
    MixvaneTake* uploaderRunTake();
    bool namesWait (MixvaneTake& take, const juce::String& why);
    void nameDisplacedUpload();
    void nameUploaderRunUnsent();

    const Clock& clock;
    Uploader& uploader;
    const LanecastLink::MixSide& link;
    const SharedTrackTarget& target;
    TakeBook& takes;
    const TakeStems& stems;
    const LinkTake& linkTake;
    EngineCapture& capture;
    const SendPermission& permission;
    BlockedSend& blocked;
    ExportLogWriter& log;
    const std::atomic<bool>& autoSend;
    const std::function<void (const Uploader::Request&)>& onSend;

    UploadRetries retries;
    int loggedRun = 0;
    juce::int64 lastRenew = 0;
    juce::int64 lastUnfinishedLook = 0;
    bool unfinishedLooked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UploadQueue)
};
