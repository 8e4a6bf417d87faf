#pragma once

#include "mixvane/core/BlockedSend.h"
#include "mixvane/core/EngineCapture.h"
#include "mixvane/core/ExportLogWriter.h"
#include "mixvane/core/SendPermission.h"
#include "mixvane/core/TakeBook.h"
#include "mixvane/core/TakeStems.h"
#include "mixvane/core/UploadRetries.h"
#include "mixvane/service/Uploader.h"

#include <functional>
#include <vector>

/** Hands takes to the uploader one at a time, in the order they were recorded: the request built from a
    take's bounce and stems, the finished exports that wait while an upload runs, and the retries of a
    failed automatic upload. A private part of the automatic-send controller; message thread only.
*/
class UploadQueue
{
public:
    /** onSend is the controller's hand-over to the uploader. */
    UploadQueue (const Clock& clock, Uploader& uploader, const LanecastLink::MixSide& link,
                 const SharedTrackTarget& target, TakeBook& takes, const TakeStems& stems, const LinkTake& linkTake,
                 EngineCapture& capture, const SendPermission& permission, BlockedSend& blocked, ExportLogWriter& log,
                 const std::function<void (const Uploader::Request&)>& onSend);

    /** What the request takes from the linked track's figures when it is built. */
    struct TrackFigures
    {
        int orderIndex = 0;
        juce::String versionLabel;
        juce::String stemArchiveTitle;
    };

    /** Builds the take's request and hands it to the uploader. */
    Uploader::Request start (juce::int64 takeId, const CaptureEngine::Result& result, juce::int64 captureId,
                             std::vector<StemPlanEntry> stems, const juce::String& notes, bool automaticSend,
                             const TrackFigures& figures);

    /** Logs what an automatic send sent. */
    void logSent (const Uploader::Request& request);

    /** A finished export taken out of the engine, with its stems, to wait until the uploader is free. */
    void hold (const CaptureEngine::Result& result, juce::int64 captureId, juce::int64 takeId);

    /** An upload runs, a retry waits or bounces wait for the uploader. */
    bool isUploaderTaken() const;

    /** A failed automatic upload waiting for its next attempt keeps its place: a new send would replace it. */
    bool isRetryPending() const noexcept { return retries.isPending (uploader.getState()); }

    bool wasGivenUp() const noexcept { return retries.wasGivenUp(); }

    /** Sends the oldest waiting bounce once the uploader is free, or names them all as unsent when
        automatic sending may not send them.
    */
    void sendNext (const TrackFigures& figures);

    /** Names every waiting bounce in the log as unsent, and forgets them. */
    void keepUnsent (const juce::String& why);

    /** Deletes the waiting bounce of this take, or with this file, and its take folder. */
    bool discard (juce::int64 takeId);
    bool discard (const juce::File& bounce);

    int size() const noexcept { return (int) waiting.size(); }

    /** Tries a failed automatic upload again after its pause, or gives it up. */
    void handleFailure();

private:
    struct WaitingBounce
    {
        CaptureEngine::Result result;
        juce::int64 captureId = 0;
        std::vector<StemPlanEntry> stems;
        juce::int64 take = 0;
    };

    bool discardWhere (const std::function<bool (const WaitingBounce&)>& isTheOne);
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
    const std::function<void (const Uploader::Request&)>& onSend;

    UploadRetries retries;
    std::vector<WaitingBounce> waiting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UploadQueue)
};
