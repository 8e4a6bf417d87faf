#pragma once

#include "mixvane/core/BlockedReason.h"
#include "mixvane/core/MixvaneTake.h"
#include "mixvane/core/PreviewPlayer.h"
#include "mixvane/core/SharedTrackTarget.h"
#include "mixvane/core/StemWaitStatus.h"
#include "mixvane/service/AccountAnswer.h"
#include "mixvane/service/AccountScope.h"
#include "mixvane/service/TrackTarget.h"
#include "mixvane/service/Uploader.h"
#include "platform/Environment.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/link/LanecastLinkMixSide.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

/** The Mixvane processor's autopilot: keeps the engine armed for the next export while automatic sending
    is on, ends exports whose host stopped calling, keeps the link's take in step, judges and sends each
    finished capture, retries failed automatic uploads, writes the export log and caches the account's
    storage figures. Works with or without an editor; message thread only.
*/
class MixvaneController final : public juce::Timer, private AccountScope::Listener
{
public:
    MixvaneController (const Environment& environment, CaptureEngine& engine, Uploader& uploader,
                       LanecastLink::MixSide& link, AccountScope& accountScope, const std::atomic<bool>& autoSend,
                       const SharedTrackTarget& target);

    /** Drops a late account answer and the log lines still queued; names in the log every bounce
        that still waited for the uploader.
    */
    ~MixvaneController() override;

    /** Every 200 ms: export stop, arming, evaluation, retries, log, take reset and account refresh. */
    void timerCallback() override;

    void updateArming();
    void resetTake (bool deleteFolder);
    void refreshAccount();

    /** The storage figures of an account answer asked for in the scope current now. */
    void takeAccountAnswer (const AccountAnswer& answer);

    //==============================================================================
    // Sending rules; send, the discards, the stems operations and the reason text serve the capture panel too.
    void evaluateCapture();

    /** True when the request went to the uploader. False when another instance sends to this track, or
        when the engine holds no finished capture that is free to send: it was taken to be sent, or an
        upload runs, a retry waits or bounces wait for the uploader.
    */
    bool send (const juce::String& notes, bool automatic);

    /** The engine holds a finished capture that no upload, retry or queue has taken yet. */
    bool canSendCapture() const;

    void discardCapture();
    void discardUpload();

    /** The user's Discard of a bounce shown in review, wherever it now is: still in the engine, taken
        into the uploader by an automatic send, or waiting for the uploader.
    */
    void discardBounce (const juce::File& bounce);

    /** The take the engine could not record: logged, its sentence kept in its record for the capture
        panel, and the engine freed, so the next export is armed at once. Refused for a take the engine
        no longer holds as failed.
    */
    TakeCommandResult releaseFailedCapture (juce::int64 take);
    void blockAndDiscard (int reason);

    StemWaitStatus getStemWaitStatus() const;

    /** The take's bounce starts where its stems start, once; refused unless the engine holds the take
        finished.
    */
    TakeCommandResult alignToStemTakes (juce::int64 take);
    std::optional<StemUploadPlan> planStemUpload (const CaptureEngine::Result& result) const;

    /** What the take of this result lost of its audio, bounce and finished stems ("1.2 s of the bounce,
        ..."); empty when it is whole. A take that lost audio is never sent without the user's review.
    */
    juce::String describeLostAudio (const CaptureEngine::Result& result) const;

    /** "a new version", "the next version" or "v" + the next version number. */
    juce::String versionLabel() const;

    void setBlockedReason (int reason);

    /** The blocked reason when it was set less than maxAgeMs ago, else blockedNone. */
    int getRecentBlockedReason (juce::uint32 maxAgeMs) const;
    juce::String blockedReasonText() const;
    void reportBlocked (const juce::String& reason, juce::int64 neededBytes);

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
    MixvaneTakeSnapshot getSnapshot (juce::int64 shownTake);

    /** Versions that came in, each once, oldest first, with a serial that counts every one. */
    struct ArrivedVersion
    {
        int serial = 0;
        juce::int64 take = 0;
        int version = 0;
        juce::String trackId;
    };

    int getArrivedSerial() const noexcept { return arrivedSerial; }
    std::vector<ArrivedVersion> getArrivedSince (int serial) const;

    /** Whether the take may be sent now: a signed-in session of the account that recorded it and a
        linked track. Automatic sending asks for this too, and for the switch and an artist member.
        Returns the reason when not, else an empty string.
    */
    juce::String whyNotSendable (const MixvaneTake& take) const;
    bool isAutomaticSendAllowed (const MixvaneTake& take) const;

    // The capture panel's commands. Each names the take it was shown, and the outcome buttons its run;
    // a command for a take that has moved on is refused and never applied to another.
    TakeCommandResult armTake (juce::int64 shownTake);
    TakeCommandResult disarmTake (juce::int64 take);
    /** Stops the take's recording; dropStems also deletes the stems its tracks recorded, as a panel
        that leaves a recording does.
    */
    TakeCommandResult stopTake (juce::int64 take, bool dropStems);

    /** The take's review begins: its link take ends and its master description is written. */
    void openReview (juce::int64 take);
    TakeCommandResult sendTake (juce::int64 take, const juce::String& notes);
    TakeCommandResult discardTake (juce::int64 take);
    TakeCommandResult cancelUpload (juce::int64 take, int run);
    TakeCommandResult retryTake (juce::int64 take, int run);
    TakeCommandResult skipStems (juce::int64 take, int run);
    TakeCommandResult finishTake (juce::int64 take, int run);

    /** The notes typed for a take whose Send was refused, so its review shows them again. */
    void keepNotes (juce::int64 take, const juce::String& notes);

    /** The figures of the linked track that only the editor knows. */
    void setTrackFigures (int nextVersionToUse, int orderIndexToUse, bool forApprovalToUse);

    //==============================================================================
    // Retries and the export log.
    void handleUploadFailure();
    void writeExportLog();

    //==============================================================================
    static constexpr juce::uint32 exportStopMs = 1500;
    static constexpr juce::uint32 stemWaitMs = 10000;
    static constexpr juce::uint32 exportSettleMs = 3000;
    static constexpr juce::uint32 staleTakeMs = 2000;
    static constexpr double minExportSeconds = 5.0;
    static constexpr std::array<juce::uint32, 3> retryDelaysMs { 30000, 120000, 600000 };
    static constexpr juce::uint32 accountRefreshMs = 600000;

    /** After a failed "pluginAccount" answer the next request waits this long, account known or not. */
    static constexpr juce::uint32 accountRetryMs = 30000;

    /** The track that automatic sends go to, read afresh from the record that the processor writes. */
    TrackTarget getTarget() const { return target.get(); }

    /** Finished exports waiting for the uploader, oldest first. */
    int getWaitingBounceCount() const noexcept { return (int) waitingBounces.size(); }

    // Written by the editor, its capture panel and the processor's state restore. The host saves and
    // restores the state on threads of its own, so the scalars it reads are atomic.
    std::atomic<int> nextVersion { 0 };
    std::atomic<int> orderIndex { 0 };
    std::atomic<bool> forApproval { false };

    /** Hands a request to the uploader; set to Uploader::start, replaceable in tests. */
    std::function<void (const Uploader::Request&)> onSend;

    // Read by the capture panel, which also sets handled when it takes a capture back into review.
    bool handled = false;
    int blockedReason = blockedNone;
    juce::uint32 blockedReasonTime = 0;

    /** Written once by the processor: the preview, which lets go of the bounce while it is trimmed. */
    PreviewPlayer* preview = nullptr;

    /** Written once by the processor: the host, its executable and the plug-in format. */
    juce::String hostDescription;

    // The account's storage figures: of the account signed in now, or none. Read by the capture panel;
    // the editor hands its own answers over through takeAccountAnswer.
    bool accountKnown = false;
    bool unlimited = false;
    juce::int64 bytesUsed = 0;
    juce::int64 storageLimit = 0;
    juce::uint32 lastAccountRefresh = 0;

    /** Bytes that the last storage refusal needed. */
    juce::int64 neededBytes = 0;

    /** Counts the bounces trimmed to where their stems start, so a review refreshes its figures. */
    int trimCount = 0;

private:
    /** A finished export taken out of the engine, so that the engine records the next one, to wait
        until the uploader is free: the result, the take it was recorded under and that take's stems.
    */
    struct WaitingBounce
    {
        CaptureEngine::Result result;
        juce::int64 captureId = 0;
        std::vector<StemPlanEntry> stems;
        juce::int64 take = 0;
    };

    MixvaneTake* findTake (juce::int64 takeId);
    MixvaneTake& makeTake (MixvaneTake::Phase phase);
    void syncEngineTake();
    void syncUploadTake();
    void setPhase (juce::int64 takeId, MixvaneTake::Phase phase);
    void forgetEndedTakes();
    static TakeCommandResult refused (const juce::String& why = {});
    static TakeCommandResult applied (juce::int64 take = 0);
    void deleteBounceAndStems (const MixvaneTake& take) const;
    juce::StringArray bouncesLeftBehind (const juce::String& why) const;

    bool isAutoSendOn() const noexcept { return autoSend.load(); }
    bool isEligibleToSend() const;
    bool isMappedPrimary() const;
    juce::uint32 now() const noexcept { return environment.clock.getMillisecondCounter(); }
    bool stopExportWhoseHostStopped();
    bool isHostInsideACall() const;
    bool holdForLostAudio (const CaptureEngine::Result& result);
    bool isStaleTake (juce::int64 next) const;
    bool holdsExportOfAnnouncedTake (int effectiveState) const;
    void adoptAnnouncedTake();
    bool isRetryPending() const noexcept;
    bool isAccountRefreshDue (bool uploadJustFinished) const;
    void storeAccountFigures (const AccountAnswer& answer);
    void accountScopeChanged() override;
    void noteNewCapture (const CaptureEngine::Result& result, juce::uint32 time);
    bool blockForStorage (const CaptureEngine::Result& result);
    std::vector<LanecastLink::TakeSlot> finishedStemSlots (juce::int64 captureId, double sampleRate) const;
    std::vector<StemPlanEntry> collectStems (juce::int64 captureId, double sampleRate) const;
    std::optional<StemUploadPlan> makeStemPlan (const CaptureEngine::Result& result, juce::int64 captureId,
                                                std::vector<StemPlanEntry> stems) const;
    Uploader::Request startUpload (juce::int64 takeId, const CaptureEngine::Result& result, juce::int64 captureId,
                                   std::vector<StemPlanEntry> stems, const juce::String& notes, bool automaticSend);
    void queueSentLine (const Uploader::Request& request);
    void holdForUploader();
    void readyForNextExport();
    void sendWaitingBounce();
    void keepWaitingBouncesUnsent (const juce::String& why);
    static juce::String unsentLine (const juce::String& why, const juce::File& bounce);
    void deleteTakeFolder (juce::int64 captureId) const;
    void alignEngineCapture();
    void freeFinishedEngine();
    void releaseSentCapture();
    void releaseSentCapture (const MixvaneTake& take);
    bool refuseAutomaticSend();
    void releaseFailedManualCapture (const MixvaneTake& take);
    void nameDisplacedUpload();
    bool isUploadOf (const juce::File& bounce) const;
    void writeUnsentLines (const juce::StringArray& lines);
    void queueLog (const juce::String& line) { logQueue.add (line); }
    juce::File getLogFile() const;

    const Environment& environment;
    CaptureEngine& engine;
    Uploader& uploader;
    LanecastLink::MixSide& link;
    AccountScope& accountScope;
    const std::atomic<bool>& autoSend;
    const SharedTrackTarget& target;

    std::vector<WaitingBounce> waitingBounces;

    int lastCaptureNumber = 0;
    int lostAudioCheckedCapture = 0;
    int alignedCaptureNumber = 0;
    juce::uint32 captureEndTime = 0;
    bool cooldown = false;
    juce::uint32 staleTakeSince = 0;

    bool automatic = false;
    int retries = 0;
    bool retryScheduled = false;
    juce::uint32 retryScheduledTime = 0;
    bool gaveUp = false;

    std::map<juce::int64, MixvaneTake> takes;
    juce::int64 lastTakeId = 0;
    juce::int64 engineTake = 0;
    juce::int64 uploadTake = 0;

    // The latest take the engine could not record, until the next capture: the capture panel tells it once.
    juce::int64 failedCaptureTake = 0;
    int arrivedSerial = 0;
    int arrivedRun = 0;
    std::vector<ArrivedVersion> arrived;

    juce::StringArray logQueue;
    int lastVerdictCount = 0;
    int lastOfflineEdgeCount = 0;

    bool accountRefreshInFlight = false;
    bool accountRefreshFailed = false;
    juce::uint32 lastAccountFailure = 0;
    int lastUploaderState = Uploader::idle;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MixvaneController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixvaneController)
};
