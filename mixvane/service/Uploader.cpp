#include "mixvane/service/Uploader.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/JobProgress.h"
#include "mixvane/service/OwnedPoolJob.h"
#include "mixvane/service/PresignedPut.h"
#include "mixvane/service/UnfinishedUpload.h"
#include "mixvane/service/UploadPayloads.h"
#include "mixvane/service/UploadReports.h"
#include "mixvane/stems/StemArchive.h"

namespace
{
    constexpr const char* storageUnreachableSentence = "Can't reach Velmora's storage. Check your internet connection.";
    constexpr const char* stemZipFailurePrefix = "The stems couldn't be prepared: ";

    // A PUT or archive stops at its next progress report once cancelled, so this is seldom waited out.
    constexpr int jobStopTimeoutMilliseconds = 10000;

    bool isCancelled (const std::shared_ptr<std::atomic<bool>>& run)
    {
        return run->load();
    }
} // namespace

//==============================================================================
Uploader::Uploader (VelmoraClient& clientToUse, NetworkPool& poolToUse, const Environment& environmentToUse,
                    PutFunction putToUse)
    : client (clientToUse)
    , pool (poolToUse)
    , environment (environmentToUse)
    , putFile (std::move (putToUse))
{
}

Uploader::~Uploader()
{
    masterReference.clear();

    // A transfer is never killed: it is told to stop and stops at its next progress report.
    cancelFlag->store (true);
    OwnedPoolJob::removeAll (pool, this, jobStopTimeoutMilliseconds);
}

void Uploader::start (const Request& newRequest)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Whatever the earlier run still has in flight finds its own flag set and leaves this run alone.
    cancelFlag->store (true);
    cancelFlag = std::make_shared<std::atomic<bool>> (false);

    request = newRequest;
    ++runNumber;
    error = {};
    trackId = request.target.trackId.isNotEmpty() ? request.target.trackId : UploadPayloads::newTrackIdentifier();
    audio = UploadPayloads::audioObject (request.file);
    stems = UploadPayloads::stemsObject();

    finalized = zipped = attached = cancelAfterFinalize = pending = false;
    versionNumber = stemCount = 0;

    advance();
}

void Uploader::retry()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (state != failed)
        return;

    // Nothing is in flight after a failure, so the old flag needs no setting.
    error = {};
    cancelFlag = std::make_shared<std::atomic<bool>> (false);
    advance();
}

void Uploader::cancel()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (state == finalizing)
    {
        // The version may be made already: its answer is let through and ends the run.
        cancelAfterFinalize = true;
        return;
    }

    cancelFlag->store (true);

    if (! isBusy())
        discardObjects();

    state = idle;
}

//==============================================================================
bool Uploader::carriesStems() const noexcept
{
    return request.stems.has_value() && ! request.stems->stems.empty();
}

template <typename Handler, typename... Bound>
auto Uploader::forThisRun (Handler handler, Bound... bound)
{
    return [self = juce::WeakReference<Uploader> (this), run = cancelFlag, handler, bound...] (const auto&... results)
    {
        if (self != nullptr)
            (self.get()->*handler) (run, bound..., results...);
    };
}

// Every step asks first: a call that went out under another account would carry that account's token.
bool Uploader::holdsRequestAccount() const noexcept
{
    return request.account.isEmpty() || client.isSignedInAs (request.account);
}

juce::String Uploader::waitsForAccountSentence (const Request& waiting)
{
    const auto name =
        waiting.accountName.isNotEmpty() ? waiting.accountName : juce::String ("the account that recorded it");
    return "Waits for " + name + " to sign in again";
}

void Uploader::advance()
{
    progress->store (0.0);

    if (! holdsRequestAccount())
        return fail (accountAwayCode, waitsForAccountSentence (request));

    if (! audio.uploaded)
        return presign (Which::audio);

    if (! finalized)
        return finalize();

    if (carriesStems())
    {
        if (! zipped)
            return buildStemZip();

        if (! stems.uploaded)
            return presign (Which::stems);

        if (! attached)
            return attach();
    }

    finish();
}

void Uploader::presign (Which which)
{
    state = which == Which::audio ? presigningAudio : uploadingStems;
    const auto& object = objectFor (which);

    client.call ("pluginPresignUpload", UploadPayloads::presign (object, request.target, trackId),
                 forThisRun (&Uploader::handlePresignAnswer, which, object.objectKey));
}

void Uploader::handlePresignAnswer (const CancelFlag& run, Which which, const juce::String& key,
                                    const VelmoraApi::Result& answer)
{
    if (isCancelled (run))
    {
        if (answer.succeeded())
            discardKey (key);

        return;
    }

    if (! answer.succeeded())
        return fail (answer.status, answer.error);

    auto& object = objectFor (which);
    object.presigned = true;
    object.uploadURL = answer.data["uploadURL"].textOr();
    object.requiredHeaders = UploadPayloads::requiredHeaderLines (answer.data["requiredHeaders"]);
    transfer (which);
}

void Uploader::transfer (Which which)
{
    if (! holdsRequestAccount())
        return fail (accountAwayCode, waitsForAccountSentence (request));

    state = which == Which::audio ? uploadingAudio : uploadingStems;
    progress->store (0.0);

    const auto& object = objectFor (which);
    const JobProgress jobProgress { progress, cancelFlag };

    addJob ("Velmora upload",
            [onResult = forThisRun (&Uploader::handlePutResult, which, object.objectKey), run = cancelFlag, jobProgress,
             putFunction = putFile, file = object.localFile, url = object.uploadURL, headers = object.requiredHeaders]
            {
                auto result = PutResult { 0, {}, true };

                // A job that starts after its run was cancelled never opens a connection.
                if (! isCancelled (run))
                    result = putFunction (url, headers, file, jobProgress);

                juce::MessageManager::callAsync ([onResult, result] { onResult (result); });
            });
}

void Uploader::handlePutResult (const CancelFlag& run, Which which, const juce::String& key, const PutResult& result)
{
    if (isCancelled (run) || result.cancelled)
        return discardKey (key);

    auto& object = objectFor (which);

    if (result.error.isEmpty() && result.status >= 200 && result.status <= 299)
    {
        object.uploaded = true;
        return advance();
    }

    // The key stays presigned, so the retry asks for a fresh address for it.
    object.uploadURL = {};
    fail (putFailureCode, result.error.isNotEmpty() ? result.error : juce::String (storageUnreachableSentence));
}

void Uploader::finalize()
{
    state = finalizing;

    client.call ("pluginFinalizeUpload", UploadPayloads::finalize (request, trackId, audio.objectKey),
                 forThisRun (&Uploader::handleFinalizeAnswer));
}

void Uploader::handleFinalizeAnswer (const CancelFlag& run, const VelmoraApi::Result& answer)
{
    if (isCancelled (run))
        return;

    if (answer.succeeded())
    {
        versionNumber = AnswerFigures::versionNumber (answer.data["versionNumber"]);
        pending = answer.data["pending"].boolean().value_or (false);
        finalized = true;
        markStemsToFollow();

        if (onFinished != nullptr)
            onFinished();

        // The owner may have started or cancelled a run from its callback; that run is not this one.
        if (run != cancelFlag || isCancelled (run))
            return;
    }

    if (cancelAfterFinalize)
    {
        state = idle;
        return discardObjects();
    }

    if (! answer.succeeded())
        return fail (answer.status, answer.error);

    advance();
}

void Uploader::buildStemZip()
{
    state = buildingStemZip;
    const JobProgress jobProgress { progress, cancelFlag };

    addJob (
        "Velmora stems zip",
        [onResult = forThisRun (&Uploader::handleStemZipResult), run = cancelFlag, jobProgress, plan = *request.stems]
        {
            auto result = buildStemArchive (plan, jobProgress);

            if (isCancelled (run))
                return;

            juce::MessageManager::callAsync ([onResult, result] { onResult (result); });
        });
}

void Uploader::handleStemZipResult (const CancelFlag& run, const StemZipResult& result)
{
    if (isCancelled (run))
        return;

    if (result.error.isNotEmpty())
        return fail (stemZipFailureCode, stemZipFailurePrefix + result.error);

    stems.localFile = result.zipFile;
    stemCount = result.count;
    zipped = true;
    advance();
}

void Uploader::attach()
{
    state = attachingStems;

    client.call ("pluginAttachStems", UploadPayloads::attach (request.target, trackId, audio.objectKey, stems),
                 forThisRun (&Uploader::handleAttachAnswer, stems.objectKey));
}

void Uploader::handleAttachAnswer (const CancelFlag& run, const juce::String& key, const VelmoraApi::Result& answer)
{
    if (isCancelled (run))
    {
        // An attach that went through keeps its archive; one that did not leaves it unused.
        if (! answer.succeeded())
            discardKey (key);

        return;
    }

    if (! answer.succeeded())
        return fail (answer.status, answer.error);

    attached = true;
    advance();
}

// Should the upload stop before its stems are attached, the next look names the version left without them.
void Uploader::markStemsToFollow() const
{
    if (! carriesStems())
        return;

    const auto takeFolder = request.stems->zipFile.getParentDirectory();

    if (! takeFolder.isAChildOf (environment.folders.getCapturesFolder()))
        return;

    const auto title = request.target.trackId.isNotEmpty() ? request.target.trackTitle : request.newTrackTitle;
    const auto version =
        pending || versionNumber <= 0 ? juce::String ("a version") : "v" + juce::String (versionNumber);
    UnfinishedUpload::mark (takeFolder, version + " of " + title, environment.clock.currentTimeMillis());
}

void Uploader::finish()
{
    request.file.deleteFile();

    if (carriesStems())
    {
        const auto takeFolder = request.stems->zipFile.getParentDirectory();

        // Only a take folder inside our captures folder is ever deleted, whatever the plan names.
        if (takeFolder.isAChildOf (environment.folders.getCapturesFolder()))
        {
            UploadReports::copy (takeFolder, environment.folders.getReportsFolder(),
                                 environment.clock.getCurrentTime());
            takeFolder.deleteRecursively();
        }
    }

    state = done;
}

//==============================================================================
void Uploader::fail (int failureCode, const juce::String& sentence)
{
    // A refusal that came because the session went, or became another account's, is no failure of the
    // take: it waits for its account like a step that was never asked.
    const auto accountWent = ! holdsRequestAccount();
    code = accountWent ? accountAwayCode : failureCode;
    error = accountWent ? waitsForAccountSentence (request) : sentence;
    state = failed;
}

void Uploader::discardObjects()
{
    if (audio.presigned && ! finalized && ! audio.discarded)
        discardKey (audio.objectKey);

    if (stems.presigned && ! attached && ! stems.discarded)
        discardKey (stems.objectKey);
}

void Uploader::discardKey (const juce::String& key)
{
    for (auto* object : { &audio, &stems })
        if (object->objectKey == key)
            object->discarded = true;

    // Another account's token never goes with this account's key; an unused key lapses on its own.
    if (! holdsRequestAccount())
        return;

    // Safe for a key that was never stored; the answer changes nothing here.
    client.call ("pluginDiscardUpload", UploadPayloads::discard (key), [] (const VelmoraApi::Result&) {});
}

void Uploader::addJob (const juce::String& name, std::function<void()> work)
{
    OwnedPoolJob::add (pool, name, this, cancelFlag, std::move (work));
}

//==============================================================================
PutResult Uploader::put (const juce::String& uploadUrl, const juce::String& requiredHeaders, const juce::File& file,
                         std::function<bool (double)> progress)
{
    return PresignedPut::put (uploadUrl, requiredHeaders, file, progress);
}
