#pragma once

#include "mixvane/core/AccountStorage.h"
#include "mixvane/core/AutomaticSendRules.h"
#include "mixvane/core/BlockedSend.h"
#include "mixvane/core/CutShortExport.h"
#include "mixvane/core/EngineCapture.h"
#include "mixvane/core/ExportLogWriter.h"
#include "mixvane/core/LinkTake.h"
#include "mixvane/core/MixvaneTake.h"
#include "mixvane/core/PreviewPlayer.h"
#include "mixvane/core/SendPermission.h"
#include "mixvane/core/SharedTrackTarget.h"
#include "mixvane/core/StemWaitStatus.h"
#include "mixvane/core/TakeBook.h"
#include "mixvane/core/TakeCommands.h"
#include "mixvane/core/TakeStems.h"
#include "mixvane/core/UploadQueue.h"
#include "mixvane/core/UploadRetries.h"
#include "mixvane/service/AccountAnswer.h"
#include "mixvane/service/AccountScope.h"
#include "mixvane/service/TrackTarget.h"
#include "mixvane/service/Uploader.h"
#include "platform/Environment.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/link/LanecastLinkMixSide.h"

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

/** The Mixvane processor's autopilot: keeps the engine armed for the next export while automatic sending
    is on, ends exports whose host stopped calling, keeps the link's take in step, judges and sends each
    finished capture, retries failed automatic uploads, writes the export log and caches the account's
    storage figures. Works with or without an editor; message thread only.

    It is the one owner of every take and the only one that drives the engine and the uploader; the parts
    it does that with are private helpers of its own.
*/
class MixvaneController final : public juce::Timer
{
public:
    MixvaneController (const Environment& environment, CaptureEngine& engine, Uploader& uploader,
                       LanecastLink::MixSide& link, AccountScope& accountScope, const std::atomic<bool>& autoSend,
                       const SharedTrackTarget& target);

    /** Drops the log lines still queued; names in the log every bounce that still waited for the uploader. */
    ~MixvaneController() override;

    /** Every 200 ms: export stop, arming, evaluation, retries, log, take reset and account refresh. */
    void timerCallback() override;

    void updateArming();
    void resetTake (bool deleteFolder) { linkTake.reset (deleteFolder); }
    void refreshAccount() { storage.refresh(); }

    /** The storage figures of an account answer asked for in the scope current now. */
    void takeAccountAnswer (const AccountAnswer& answer) { storage.takeAnswer (answer); }

    //==============================================================================
    // Sending rules; send, the discards, the stems operations and the reason text serve the capture panel too.

    /** True when the request went to the uploader. False when another instance sends to this track, or
        when the engine holds no finished capture that is free to send: it was taken to be sent, or an
        upload runs, a retry waits or bounces wait for the uploader.
    */
    bool send (const juce::String& notes, bool automatic);

    void discardCapture() { capture.discard(); }
    void discardUpload() { capture.discardUpload(); }

    /** The take the engine could not record: logged, its sentence kept in its record for the capture
        panel, and the engine freed, so the next export is armed at once. Refused for a take the engine
        no longer holds as failed.
    */
    TakeCommandResult releaseFailedCapture (juce::int64 take);

    StemWaitStatus getStemWaitStatus() const { return stems.getWaitStatus (rules.getCaptureEndTime()); }

    /** The stems of a take in review: the engine's as the link names them now, a held take's as they were
        collected when it left the engine.
    */
    StemWaitStatus getStemWaitStatus (const MixvaneTake& take) const;

    /** The take's bounce starts where its stems start, once; refused unless the engine holds the take
        finished.
    */
    TakeCommandResult alignToStemTakes (juce::int64 take) { return commands.alignToStems (take); }
    std::optional<StemUploadPlan> planStemUpload (const CaptureEngine::Result& result) const;
    std::optional<StemUploadPlan> planStemUpload (const MixvaneTake& take) const;

    /** What the take of this result lost of its audio, bounce and finished stems ("1.2 s of the bounce,
        ..."); empty when it is whole. A take that lost audio is never sent without the user's review.
    */
    juce::String describeLostAudio (const CaptureEngine::Result& result) const
    {
        return rules.describeLostAudio (result);
    }

    /** The same of a take in review; a held take's was described when it left the engine. */
    juce::String describeLostAudio (const MixvaneTake& take) const
    {
        return take.held ? take.lostAudio : rules.describeLostAudio (take.result);
    }

    /** "a new version", "the next version" or "v" + the next version number. */
    juce::String versionLabel() const;

    void setBlockedReason (int reason) { blocked.set (reason); }

    /** Why the last capture was not sent automatically; blockedNone when nothing blocked it. */
    int getBlockedReason() const noexcept { return blocked.reason; }

    /** The blocked reason when it was set less than maxAgeMs ago, else blockedNone. */
    int getRecentBlockedReason (juce::uint32 maxAgeMs) const { return blocked.getRecent (maxAgeMs); }
    juce::String blockedReasonText() const { return blocked.getText(); }

    /** Bytes that the last storage refusal needed. */
    juce::int64 getNeededBytes() const noexcept { return blocked.neededBytes; }

    //==============================================================================
    // Takes. Every capture is one record from its recording to its outcome, with or without a window;
    // only the controller changes a record, and views read copies.

    /** Brings the records in step with the engine and the uploader; every tick and every read does. */
    void syncTakes();

    /** A copy of the take; phase none when there is no such take any more. */
    MixvaneTake getTake (juce::int64 takeId);

    /** The take the engine holds (armed, recording or finished), or 0. */
    juce::int64 getEngineTakeId();

    /** The take of the uploader's latest run, or 0. */
    juce::int64 getUploadTakeId();

    /** Everything a capture panel reads at one poll, of the take it shows and of the others. */
    MixvaneTakeSnapshot getSnapshot (juce::int64 shownTake)
    {
        syncTakes();
        return takes.getSnapshot (shownTake);
    }

    /** Versions that came in, each once, oldest first, with a serial that counts every one. */
    using ArrivedVersion = TakeBook::ArrivedVersion;

    int getArrivedSerial() const noexcept { return takes.getArrivedSerial(); }
    std::vector<ArrivedVersion> getArrivedSince (int serial) const { return takes.getArrivedSince (serial); }

    /** Whether the take may be sent now: a signed-in session of the account that recorded it and a
        linked track. Automatic sending asks for this too, and for the switch and an artist member.
        Returns the reason when not, else an empty string.
    */
    juce::String whyNotSendable (const MixvaneTake& take) const { return permission.whyNotSendable (take); }
    bool isAutomaticSendAllowed (const MixvaneTake& take) const { return permission.isAutomaticSendAllowed (take); }

    // The capture panel's commands. Each names the take it was shown, and the outcome buttons its run;
    // a command for a take that has moved on is refused and never applied to another.
    TakeCommandResult armTake (juce::int64 shownTake) { return commands.arm (shownTake); }
    TakeCommandResult disarmTake (juce::int64 take) { return commands.disarm (take); }

    /** Stops the take's recording; dropStems also deletes the stems its tracks recorded, as a panel
        that leaves a recording does.
    */
    TakeCommandResult stopTake (juce::int64 take, bool dropStems) { return commands.stop (take, dropStems); }

    /** The take's review begins: its link take ends and its master description is written. */
    void openReview (juce::int64 take) { commands.openReview (take); }
    TakeCommandResult sendTake (juce::int64 take, const juce::String& notes) { return commands.send (take, notes); }
    TakeCommandResult discardTake (juce::int64 take) { return commands.discard (take); }
    TakeCommandResult cancelUpload (juce::int64 take, int run) { return commands.cancelUpload (take, run); }
    TakeCommandResult retryTake (juce::int64 take, int run) { return commands.retry (take, run); }
    TakeCommandResult skipStems (juce::int64 take, int run) { return commands.skipStems (take, run); }
    TakeCommandResult finishTake (juce::int64 take, int run) { return commands.finish (take, run); }

    /** The notes typed for a take whose Send was refused, so its review shows them again. */
    void keepNotes (juce::int64 take, const juce::String& notes) { commands.keepNotes (take, notes); }

    /** The figures of the linked track that only the editor knows. */
    void setTrackFigures (int nextVersionToUse, int orderIndexToUse, bool forApprovalToUse);

    //==============================================================================
    void writeExportLog() { log.write (autoSend.load()); }

    //==============================================================================
    static constexpr juce::uint32 exportStopMs = 1500;
    static constexpr juce::uint32 stemWaitMs = TakeStems::stemWaitMs;
    static constexpr juce::uint32 exportSettleMs = AutomaticSendRules::exportSettleMs;
    static constexpr juce::uint32 staleTakeMs = LinkTake::staleTakeMs;
    static constexpr double minExportSeconds = BlockedSend::minExportSeconds;
    static constexpr auto retryDelaysMs = UploadRetries::delaysMs;
    static constexpr juce::uint32 accountRefreshMs = AccountStorage::refreshMs;
    static constexpr juce::uint32 accountRetryMs = AccountStorage::retryMs;

    /** The track that automatic sends go to, read afresh from the record that the processor writes. */
    TrackTarget getTarget() const { return target.get(); }

    /** Finished exports waiting for the uploader, oldest first. */
    int getWaitingBounceCount() const noexcept { return queue.size(); }

    // Written by the editor, its capture panel and the processor's state restore. The host saves and
    // restores the state on threads of its own, so the scalars it reads are atomic.
    std::atomic<int> nextVersion { 0 };
    std::atomic<int> orderIndex { 0 };
    std::atomic<bool> forApproval { false };

    /** Hands a request to the uploader; set to Uploader::start, replaceable in tests. */
    std::function<void (const Uploader::Request&)> onSend;

    // Read by the capture panel, which also sets handled when it takes a capture back into review.
    bool handled = false;

    /** Written once by the processor: the preview, which lets go of the bounce while it is trimmed. */
    PreviewPlayer* preview = nullptr;

    /** Written once by the processor: the host, its executable and the plug-in format. */
    juce::String hostDescription;

    /** The account's storage figures, which judge an automatic send; the editor hands its own answers
        over through takeAccountAnswer.
    */
    AccountStorage storage;

private:
    void evaluateCapture();
    void judgeForAutomaticSending (const CaptureEngine::Result& result);
    void holdForReview();
    bool sendHeldTake (juce::int64 takeId, const juce::String& notes);
    void blockAndDiscard (int reason);
    bool stopExportWhoseHostStopped();
    bool isHostInsideACall() const;
    bool holdsExportOfAnnouncedTake (int effectiveState) const;
    bool canSendCapture() const;
    juce::String stemArchiveTitle() const;
    juce::uint32 now() const noexcept { return environment.clock.getMillisecondCounter(); }
    void alignEngineCapture();

    const Environment& environment;
    CaptureEngine& engine;
    Uploader& uploader;
    LanecastLink::MixSide& link;
    AccountScope& accountScope;
    const std::atomic<bool>& autoSend;
    const SharedTrackTarget& target;

    TakeBook takes;
    CutShortExport cutShort;
    TakeStems stems;
    LinkTake linkTake;
    ExportLogWriter log;
    BlockedSend blocked;
    SendPermission permission;
    AutomaticSendRules rules;
    EngineCapture capture;
    UploadQueue queue;
    TakeCommands commands;

    int lastUploaderState = Uploader::idle;

    /** The capture the rules held for review, which leaves the engine once its stems have finished. */
    int captureToHold = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixvaneController)
};
