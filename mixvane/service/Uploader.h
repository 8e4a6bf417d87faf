#pragma once

#include "mixvane/service/PutResult.h"
#include "mixvane/service/UploadObject.h"
#include "mixvane/service/UploadRequest.h"
#include "mixvane/service/VelmoraClient.h"
#include "mixvane/stems/StemZipResult.h"
#include "platform/Environment.h"

#include <atomic>
#include <functional>
#include <memory>

/** Sends one capture to the Velmora service as a new version of a track, with its stems as one stored
    ZIP: presign, PUT and finalize the bounce, then build, presign, PUT and attach the stems archive.

    Each step that succeeds is remembered, so a retry continues with the first one that has not. Every
    operation runs on the message thread; the PUTs and the archive run as jobs on the network pool,
    and their results, like the cloud calls' answers, come back only to the run that asked for them.
*/
class Uploader
{
public:
    /** One upload. */
    using Request = UploadRequest;

    enum State
    {
        idle = 0,
        presigningAudio = 1,
        uploadingAudio = 2,
        finalizing = 3,
        buildingStemZip = 4,
        uploadingStems = 5,
        attachingStems = 6,
        done = 7,
        failed = 8
    };

    /** The code of a failed PUT, whatever the storage answered. */
    static constexpr int putFailureCode = 0;

    /** The code of a stems archive that could not be built. */
    static constexpr int stemZipFailureCode = -1;

    /** The code of an upload stopped because its account is not the one signed in: it waits for that
        account, and a retry goes on where it stopped.
    */
    static constexpr int accountAwayCode = -2;

    /** The sentence of an upload that waits for its account. */
    static juce::String waitsForAccountSentence (const Request& request);

    /** The presigned PUT of one file; runs on a pool thread. */
    using PutFunction = std::function<PutResult (const juce::String& uploadUrl, const juce::String& requiredHeaders,
                                                 const juce::File& file, std::function<bool (double)> progress)>;

    /** Stores one file at a presigned address (a PresignedPut with the production time-outs). */
    static PutResult put (const juce::String& uploadUrl, const juce::String& requiredHeaders, const juce::File& file,
                          std::function<bool (double)> progress);

    Uploader (VelmoraClient& client, NetworkPool& pool, const Environment& environment,
              PutFunction putToUse = &Uploader::put);

    /** Cancels the jobs in flight and waits for them, so no transfer outlives its plug-in. */
    ~Uploader();

    /** Called after a successful finalize; the owner reads getTrackId() and getRequest(). */
    std::function<void()> onFinished;

    /** Begins a new upload; a run still in flight ends as after a cancel and leaves this one alone. */
    void start (const Request& request);

    /** Continues a failed upload with its first step that has not succeeded; only when failed. */
    void retry();

    /** Stops the upload; what it presigned and did not use is discarded on the service. */
    void cancel();

    bool isBusy() const noexcept { return state >= presigningAudio && state <= attachingStems; }

    State getState() const noexcept { return state; }
    int getCode() const noexcept { return code; }
    juce::String getError() const { return error; }
    const Request& getRequest() const noexcept { return request; }
    const juce::String& getTrackId() const noexcept { return trackId; }
    bool isFinalized() const noexcept { return finalized; }
    bool isAttached() const noexcept { return attached; }
    bool isPending() const noexcept { return pending; }
    int getVersionNumber() const noexcept { return versionNumber; }
    int getStemCount() const noexcept { return stemCount; }

    /** Counts the starts, so a watcher tells one upload from the next even when it never saw a state
        between them.
    */
    int getRunNumber() const noexcept { return runNumber; }

    /** 0 to 1 of the running PUT or archive; any thread may read it. */
    double getProgress() const noexcept { return progress->load(); }

private:
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    enum class Which
    {
        audio,
        stems
    };

    UploadObject& objectFor (Which which) noexcept { return which == Which::audio ? audio : stems; }
    bool carriesStems() const noexcept;

    /** A callback for the run in flight now: it calls the handler with that run's flag, then the bound
        values, then its own arguments, and only while this uploader lives.
    */
    template <typename Handler, typename... Bound>
    auto forThisRun (Handler handler, Bound... bound);

    void advance();
    void presign (Which which);
    void transfer (Which which);
    void finalize();
    void buildStemZip();
    void attach();
    void finish();
    void markStemsToFollow() const;

    void handlePresignAnswer (const CancelFlag& run, Which which, const juce::String& key,
                              const VelmoraApi::Result& answer);
    void handlePutResult (const CancelFlag& run, Which which, const juce::String& key, const PutResult& result);
    void handleFinalizeAnswer (const CancelFlag& run, const VelmoraApi::Result& answer);
    void handleStemZipResult (const CancelFlag& run, const StemZipResult& result);
    void handleAttachAnswer (const CancelFlag& run, const juce::String& key, const VelmoraApi::Result& answer);

    void fail (int failureCode, const juce::String& sentence);
    bool holdsRequestAccount() const noexcept;
    void discardObjects();
    void discardKey (const juce::String& key);
    void addJob (const juce::String& name, std::function<void()> work);

    VelmoraClient& client;
    NetworkPool& pool;
    const Environment& environment;
    const PutFunction putFile;

    Request request;
    State state = idle;
    int code = 0;
    juce::String error;
    juce::String trackId;
    UploadObject audio;
    UploadObject stems;
    bool finalized = false;
    bool zipped = false;
    bool attached = false;
    bool cancelAfterFinalize = false;
    bool pending = false;
    int versionNumber = 0;
    int stemCount = 0;
    int runNumber = 0;
    std::shared_ptr<std::atomic<double>> progress = std::make_shared<std::atomic<double>> (0.0);
    CancelFlag cancelFlag = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Uploader)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Uploader)
};
