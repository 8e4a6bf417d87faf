#include "mixvane/service/Uploader.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/AnswerMembers.h"
#include "mixvane/service/JobProgress.h"
#include "mixvane/service/JsonObject.h"
#include "mixvane/service/OwnedPoolJob.h"
#include "mixvane/service/PresignedPut.h"
#include "mixvane/stems/StemArchive.h"

namespace
{
    constexpr const char* storageUnreachableSentence = "Can't reach Velmora's storage. Check your internet connection.";
    constexpr const char* stemZipFailurePrefix = "The stems couldn't be prepared: ";

    // A PUT or archive stops at its next progress report once cancelled, so this is seldom waited out.
    constexpr int jobStopTimeoutMilliseconds = 10000;

    // "<folder>/<UUID>.<extension>", the UUID upper-case with its dashes.
    juce::String makeObjectKey (const juce::String& folder, const juce::String& extension)
    {
        return folder + "/" + juce::Uuid().toDashedString().toUpperCase() + "." + extension;
    }

    // The identifier of a track to create: 20 characters of A-Z, a-z, 0-9.
    juce::String makeTrackIdentifier()
    {
        static constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

        thread_local juce::Random random = []
        {
            juce::Random seeded;
            seeded.setSeedRandomly();
            return seeded;
        }();

        juce::String identifier;

        for (int i = 0; i < 20; ++i)
            identifier += juce::String::charToString ((juce::juce_wchar) alphabet[random.nextInt (62)]);

        return identifier;
    }

    // One "Name: value\r\n" line per header the presign answer requires, in its order. A name or value
    // with a line break would smuggle in a header of its own, so such a header is left out.
    juce::String headerLines (const JsonValue& requiredHeaders)
    {
        juce::String lines;

        for (int index = 0; index < requiredHeaders.size() && requiredHeaders.isObject(); ++index)
        {
            const auto name = requiredHeaders.getMemberName (index);
            const auto value = AnswerMembers::text (requiredHeaders, name.toStdString());

            if (name.isEmpty() || name.containsAnyOf ("\r\n") || value.containsAnyOf ("\r\n"))
                continue;

            lines << name << ": " << value << "\r\n";
        }

        return lines;
    }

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
    trackId = request.target.trackId.isNotEmpty() ? request.target.trackId : makeTrackIdentifier();

    audio = {};
    audio.objectKey = makeObjectKey ("audio_files", "wav");
    audio.contentType = "audio/wav";
    audio.localFile = request.file;

    stems = {};
    stems.objectKey = makeObjectKey ("stems", "zip");
    stems.contentType = "application/zip";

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

void Uploader::advance()
{
    progress->store (0.0);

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

    const auto payload = makeJsonObject ({ { "path", object.objectKey },
                                           { "contentType", object.contentType },
                                           { "fileSize", object.localFile.getSize() },
                                           { "artistID", request.target.artistId },
                                           { "projectID", request.target.projectId },
                                           { "trackID", trackId },
                                           { "reissue", object.presigned } });

    client.call ("pluginPresignUpload", payload,
                 [self = juce::WeakReference<Uploader> (this), run = cancelFlag, which,
                  key = object.objectKey] (const VelmoraApi::Result& answer)
                 {
                     if (self != nullptr)
                         self->handlePresignAnswer (run, which, key, answer);
                 });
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
    object.requiredHeaders = headerLines (answer.data["requiredHeaders"]);
    transfer (which);
}

void Uploader::transfer (Which which)
{
    state = which == Which::audio ? uploadingAudio : uploadingStems;
    progress->store (0.0);

    const auto& object = objectFor (which);
    const JobProgress jobProgress { progress, cancelFlag };

    addJob ("Velmora upload",
            [self = juce::WeakReference<Uploader> (this), run = cancelFlag, which, jobProgress, putFunction = putFile,
             file = object.localFile, url = object.uploadURL, headers = object.requiredHeaders, key = object.objectKey]
            {
                auto result = PutResult { 0, {}, true };

                // A job that starts after its run was cancelled never opens a connection.
                if (! isCancelled (run))
                    result = putFunction (url, headers, file, jobProgress);

                juce::MessageManager::callAsync (
                    [self, run, which, key, result]
                    {
                        if (self != nullptr)
                            self->handlePutResult (run, which, key, result);
                    });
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
    const auto createsTrack = request.target.trackId.isEmpty();

    const auto payload =
        makeJsonObject ({ { "kind", createsTrack ? "createTrack" : "addVersion" },
                          { "artistID", request.target.artistId },
                          { "projectID", request.target.projectId },
                          { "trackID", trackId },
                          { "trackTitle", createsTrack ? request.newTrackTitle : request.target.trackTitle },
                          { "orderIndex", request.orderIndex },
                          { "audioObjectKey", audio.objectKey },
                          { "notes", request.notes },
                          { "auto", request.automatic } });

    client.call ("pluginFinalizeUpload", payload,
                 [self = juce::WeakReference<Uploader> (this), run = cancelFlag] (const VelmoraApi::Result& answer)
                 {
                     if (self != nullptr)
                         self->handleFinalizeAnswer (run, answer);
                 });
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

    addJob ("Velmora stems zip",
            [self = juce::WeakReference<Uploader> (this), run = cancelFlag, jobProgress, plan = *request.stems]
            {
                auto result = buildStemArchive (plan, jobProgress);

                if (isCancelled (run))
                    return;

                juce::MessageManager::callAsync (
                    [self, run, result]
                    {
                        if (self != nullptr)
                            self->handleStemZipResult (run, result);
                    });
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

    const auto payload = makeJsonObject ({ { "artistID", request.target.artistId },
                                           { "projectID", request.target.projectId },
                                           { "trackID", trackId },
                                           { "audioObjectKey", audio.objectKey },
                                           { "stemObjectKey", stems.objectKey },
                                           { "fileSize", stems.localFile.getSize() } });

    client.call ("pluginAttachStems", payload,
                 [self = juce::WeakReference<Uploader> (this), run = cancelFlag,
                  key = stems.objectKey] (const VelmoraApi::Result& answer)
                 {
                     if (self != nullptr)
                         self->handleAttachAnswer (run, key, answer);
                 });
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

void Uploader::finish()
{
    request.file.deleteFile();

    if (carriesStems())
    {
        const auto takeFolder = request.stems->zipFile.getParentDirectory();

        // Only a take folder inside our captures folder is ever deleted, whatever the plan names.
        if (takeFolder.isAChildOf (environment.folders.getCapturesFolder()))
        {
            copyReports (takeFolder, environment.folders.getReportsFolder(), environment.clock.getCurrentTime());
            takeFolder.deleteRecursively();
        }
    }

    state = done;
}

//==============================================================================
void Uploader::fail (int failureCode, const juce::String& sentence)
{
    code = failureCode;
    error = sentence;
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

    // Safe for a key that was never stored; the answer changes nothing here.
    client.call ("pluginDiscardUpload", makeJsonObject ({ { "path", key } }), [] (const VelmoraApi::Result&) {});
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

void Uploader::copyReports (const juce::File& takeFolder, const juce::File& reportsFolder, juce::Time now)
{
    if (reportsFolder == juce::File())
        return;

    const auto reportFolder =
        reportsFolder.getChildFile (now.formatted ("%Y-%m-%d %H-%M-%S ") + takeFolder.getFileName());

    for (const auto& entry : juce::RangedDirectoryIterator (takeFolder, false, "*.json", juce::File::findFiles))
    {
        if (! Folders::createFolder (reportFolder))
            continue;

        entry.getFile().copyFileTo (reportFolder.getChildFile (entry.getFile().getFileName()));
    }

    // Report folders are named by time, so the greatest names are the newest.
    std::vector<juce::File> folders;

    for (const auto& entry : juce::RangedDirectoryIterator (reportsFolder, false, "*", juce::File::findDirectories))
        folders.push_back (entry.getFile());

    std::sort (folders.begin(), folders.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().toStdString() > b.getFileName().toStdString(); });

    for (size_t i = (size_t) reportFoldersToKeep; i < folders.size(); ++i)
        folders[i].deleteRecursively();
}
