/*
 * Keeps the controller's map of takes in step with the capture engine and the uploader, and
 * carries out the user's commands on takes. Every query and command here except whyNotSendable and
 * isAutomaticSendAllowed first calls syncTakes. syncTakes derives the engine take from the
 * engine's state and the upload take from the uploader's current run, then prunes ended takes.
 * engineTake and uploadTake hold ids into takes, with 0 for none. Commands check that the id and
 * run they are given still match these before acting and return refused() otherwise. Each
 * finalized uploader run is recorded once in arrived, for getArrivedSince.
 */
#include "mixvane/core/MixvaneController.h"

#include "mixvane/core/MasterJson.h"
#include "shared/link/LanecastLink.h"

namespace
{
    // Ended takes, and failed ones another upload has replaced, kept so that a view still showing one
    // learns what became of it or can still discard its bounce.
    constexpr size_t endedTakesKept = 8;
    // Only the newest 16 arrived versions are kept; the oldest entry is dropped first.
    constexpr size_t arrivedVersionsKept = 16;

    bool isEnded (MixvaneTake::Phase phase) noexcept
    {
        // Failed takes are not ended here, yet pruning treats them the same way.
        return phase == MixvaneTake::done || phase == MixvaneTake::discarded;
    }
} // namespace

MixvaneTake* MixvaneController::findTake (juce::int64 takeId)
{
    const auto found = takes.find (takeId);
    return found != takes.end() ? &found->second : nullptr;
}

MixvaneTake& MixvaneController::makeTake (MixvaneTake::Phase phase)
{
    // Pre-incremented, so each new take gets an id above every one handed out before, and an
    // erased id is never reused.
    auto& take = takes[++lastTakeId];
    take.id = lastTakeId;
    // An empty uid marks a take recorded while signed out; whyNotSendable lets such a take through
    // the account check.
    take.uid = accountScope.isSignedIn() ? accountScope.getSession().uid : juce::String();
    take.target = target.get();
    take.phase = phase;
    return take;
}

void MixvaneController::setPhase (juce::int64 takeId, MixvaneTake::Phase phase)
{
    if (auto* take = findTake (takeId))
        take->phase = phase;

    // Discarded or queued takes free the engine slot, but a done take stays the engine's take
    // until its sent capture is released.
    if (phase == MixvaneTake::discarded || phase == MixvaneTake::queued || phase == MixvaneTake::done)
        if (engineTake == takeId && phase != MixvaneTake::done)
            engineTake = 0;

    forgetEndedTakes();
}

void MixvaneController::forgetEndedTakes()
{
    // The engine and upload takes are never pruned, whatever their phase.
    const auto prunable = [this] (const MixvaneTake& take)
    {
        return (isEnded (take.phase) || take.phase == MixvaneTake::failed) && take.id != engineTake &&
               take.id != uploadTake;
    };

    size_t ended = 0;

    for (const auto& [id, take] : takes)
        if (prunable (take))
            ++ended;

    // Erases the first prunable takes met until only endedTakesKept remain: with 10 prunable
    // takes, the first two the loop reaches are removed.
    for (auto take = takes.begin(); take != takes.end() && ended > endedTakesKept;)
    {
        if (prunable (take->second))
        {
            take = takes.erase (take);
            --ended;
        }
        else
        {
            ++take;
        }
    }
}

void MixvaneController::syncTakes()
{
    syncEngineTake();
    syncUploadTake();
    forgetEndedTakes();
}

// The engine's capture is a take from the moment it records; one that ends before a tick saw it
// record becomes one when it is seen finished.
void MixvaneController::syncEngineTake()
{
    const auto loaded = engine.state.load();
    // A capture the engine still holds as tentative is treated as idle, so it makes no take yet.
    const auto state =
        loaded == CaptureEngine::capturing && engine.tentative.load() ? (int) CaptureEngine::idle : loaded;
    auto* current = findTake (engineTake);

    // A take in any other phase, such as queued or discarded, no longer counts as the engine's.
    if (current != nullptr && current->phase != MixvaneTake::recording && current->phase != MixvaneTake::review &&
        current->phase != MixvaneTake::waitingForStems && current->phase != MixvaneTake::uploading &&
        current->phase != MixvaneTake::failed && current->phase != MixvaneTake::done)
        current = nullptr;

    if (state == CaptureEngine::armed || state == CaptureEngine::capturing || state == CaptureEngine::stopping)
    {
        // Armed again straight from a failure nobody released: that take is over.
        if (current != nullptr && current->captureFailed)
            current->phase = MixvaneTake::discarded;

        // Unless the current take is still recording, a new recording take replaces it as the
        // engine's, e.g. when the engine arms again while an earlier take is in review.
        if (current == nullptr || current->phase != MixvaneTake::recording)
        {
            current = &makeTake (MixvaneTake::recording);
            engineTake = current->id;
        }

        current->armed = state == CaptureEngine::armed;
        current->startedByExport = engine.startedByExport.load();
        return;
    }

    // A capture that could not be recorded stays its take until the controller releases it, so that the
    // release and the sentence name that take.
    if (state == CaptureEngine::failed)
    {
        if (current == nullptr || current->phase != MixvaneTake::recording)
        {
            current = &makeTake (MixvaneTake::recording);
            engineTake = current->id;
        }

        // The failure is taken from the engine once; later ticks leave the recorded error as it
        // is.
        if (! current->captureFailed)
        {
            current->captureFailed = true;
            current->armed = false;
            current->failure = engine.getResult().error;
        }

        return;
    }

    if (state == CaptureEngine::finished)
    {
        const auto result = engine.getResult();

        // A finished result with a different file than a non-recording take's means a new capture,
        // which gets a fresh take in review.
        if (current != nullptr && current->phase != MixvaneTake::recording && current->result.file != result.file)
            current = nullptr;

        if (current == nullptr)
        {
            current = &makeTake (MixvaneTake::review);
            current->result = result;
            current->captureId = link.currentCaptureId;
            engineTake = current->id;
        }

        // Refreshed on each tick, since alignment may have trimmed the engine's result after the
        // take first copied it.
        if (current->result.file == result.file)
            current->result = result; // trimmed to its stems since

        if (current->phase == MixvaneTake::recording)
        {
            current->result = result;
            current->captureId = link.currentCaptureId;
            current->phase = MixvaneTake::review;
        }

        if (current->phase == MixvaneTake::review || current->phase == MixvaneTake::waitingForStems)
        {
            current->phase = getStemWaitStatus().waiting ? MixvaneTake::waitingForStems : MixvaneTake::review;
            // Recomputed each tick; once handled is set, for instance by cancelling a manual
            // upload, automatic sending stays off for this take.
            current->sendsAutomatically = isAutoSendOn() && ! handled;
        }

        current->armed = false;
        current->startedByExport = engine.startedByExport.load();
        return;
    }

    // Idle: a take still recording was disarmed; one in review was freed by a rule that had it discarded.
    if (current != nullptr)
    {
        // A take that was still recording when the engine went idle had no capture, so it is
        // erased rather than kept as discarded.
        if (current->phase == MixvaneTake::recording)
            takes.erase (current->id);
        else if (current->phase == MixvaneTake::review || current->phase == MixvaneTake::waitingForStems)
            current->phase = MixvaneTake::discarded;
    }

    engineTake = 0;
}

// The uploader's latest run is the upload take's; what it reached is the take's state.
void MixvaneController::syncUploadTake()
{
    auto* take = findTake (uploadTake);

    // The upload take counts only while its run is the uploader's current run; a newer run started
    // elsewhere detaches it.
    if (take != nullptr && take->run != uploader.getRunNumber())
        take = nullptr;

    // Every run's version once, also of an upload started without a take.
    if (uploader.isFinalized() && uploader.getRunNumber() != arrivedRun)
    {
        arrivedRun = uploader.getRunNumber();
        arrived.push_back (
            { ++arrivedSerial, take != nullptr ? take->id : 0, uploader.getVersionNumber(), uploader.getTrackId() });

        if (arrived.size() > arrivedVersionsKept)
            arrived.erase (arrived.begin());
    }

    if (take == nullptr)
        return;

    // The version and pending flag are copied once, at the first tick that sees the run finalized.
    if (uploader.isFinalized() && ! take->finalized)
    {
        take->finalized = true;
        take->version = uploader.getVersionNumber();
        take->pending = uploader.isPending();
    }

    if (uploader.getState() == Uploader::done)
    {
        take->attached = uploader.isAttached();
        take->stemCount = uploader.getStemCount();
    }

    // These phases are left alone: review is set by cancelUpload and must not be turned back into
    // uploading.
    if (take->phase == MixvaneTake::discarded || take->phase == MixvaneTake::done || take->phase == MixvaneTake::review)
        return;

    const auto state = uploader.getState();

    // Busy wins over failed, and failed over done, so a run being retried shows as uploading
    // again.
    if (uploader.isBusy())
    {
        take->phase = MixvaneTake::uploading;
    }
    else if (state == Uploader::failed)
    {
        take->phase = MixvaneTake::failed;
        take->failure = uploader.getError();
        releaseFailedManualCapture (*take);
    }
    else if (state == Uploader::done || uploader.isFinalized())
    {
        take->phase = MixvaneTake::done;

        // Only the capture that was sent: one recorded since waits for its own review.
        releaseSentCapture (*take);
    }
}

// A failed manual upload keeps its bounce for Try again or Discard, with or without a window: the engine
// lets go of it so that the next export is recorded.
void MixvaneController::releaseFailedManualCapture (const MixvaneTake& take)
{
    // Only a manual take whose bounce is still the engine's finished result releases the engine;
    // automatic takes and newer captures are left as they are.
    if (take.request.automatic || engine.state.load() != CaptureEngine::finished ||
        engine.getResult().file != take.request.file)
        return;

    freeFinishedEngine();
    resetTake (false);

    if (engineTake == take.id)
        engineTake = 0;

    updateArming();
}

MixvaneTake MixvaneController::getTake (juce::int64 takeId)
{
    syncTakes();

    if (const auto* take = findTake (takeId))
        return *take;

    // An unknown or pruned id gives a default-constructed take.
    return {};
}

juce::int64 MixvaneController::getEngineTakeId()
{
    syncTakes();
    return engineTake;
}

juce::int64 MixvaneController::getUploadTakeId()
{
    syncTakes();
    return uploadTake;
}

MixvaneTakeSnapshot MixvaneController::getSnapshot (juce::int64 shownTake)
{
    syncTakes();

    MixvaneTakeSnapshot snapshot;

    if (const auto* take = findTake (shownTake))
        snapshot.shown = *take;

    if (const auto* take = findTake (engineTake))
        snapshot.engine = *take;

    if (const auto* take = findTake (uploadTake))
        snapshot.upload = *take;

    snapshot.uploadBusy = uploader.isBusy();
    snapshot.uploaderState = uploader.getState();
    snapshot.uploaderRun = uploader.getRunNumber();
    snapshot.uploaderFinalized = uploader.isFinalized();
    snapshot.autoArmed = engine.isAutoArmed();
    snapshot.failedCapture = failedCaptureTake;
    return snapshot;
}

std::vector<MixvaneController::ArrivedVersion> MixvaneController::getArrivedSince (int serial) const
{
    std::vector<ArrivedVersion> since;

    for (const auto& version : arrived)
        if (version.serial > serial)
            since.push_back (version);

    return since;
}

//==============================================================================
juce::String MixvaneController::whyNotSendable (const MixvaneTake& take) const
{
    if (! accountScope.isSignedIn())
        return "Sign in to send this bounce";

    if (! target.get().isLinked())
        return "Link a track to send this bounce";

    // Takes recorded while signed out have an empty uid and pass this check.
    if (take.uid.isNotEmpty() && take.uid != accountScope.getSession().uid)
        return "This bounce was recorded for another account: it can't be sent from this one";

    return {};
}

bool MixvaneController::isAutomaticSendAllowed (const MixvaneTake& take) const
{
    // A take recorded before anyone signed in has no account: only a Send gives it one.
    return isAutoSendOn() && ! forApproval && take.uid.isNotEmpty() && whyNotSendable (take).isEmpty();
}

void MixvaneController::setTrackFigures (int nextVersionToUse, int orderIndexToUse, bool forApprovalToUse)
{
    // These figures feed the version suffix in the stem archive name and the forApproval checks on
    // automatic sending.
    nextVersion = nextVersionToUse;
    orderIndex = orderIndexToUse;
    forApproval = forApprovalToUse;
}

void MixvaneController::keepNotes (juce::int64 takeId, const juce::String& notes)
{
    if (auto* take = findTake (takeId))
        take->request.notes = notes;
}

//==============================================================================
TakeCommandResult MixvaneController::refused (const juce::String& why)
{
    return { false, why, 0 };
}

TakeCommandResult MixvaneController::applied (juce::int64 take)
{
    return { true, {}, take };
}

TakeCommandResult MixvaneController::armTake (juce::int64 shownTake)
{
    syncTakes();

    // A finished capture waits for its review, or an upload started here waits to be shown: arming
    // now would replace the capture's take.
    if (shownTake != engineTake || engine.state.load() != CaptureEngine::idle || uploader.isBusy())
        return refused();

    engine.arm();
    link.startManualTake();
    syncTakes();
    return applied (engineTake);
}

TakeCommandResult MixvaneController::disarmTake (juce::int64 takeId)
{
    syncTakes();
    auto expected = (int) CaptureEngine::armed;

    // The compare-exchange disarms only if the engine is still armed at that moment; if it has
    // begun capturing meanwhile, the command is refused and nothing is deleted.
    if (takeId == 0 || takeId != engineTake || ! engine.state.compare_exchange_strong (expected, CaptureEngine::idle))
        return refused();

    link.endTake();

    if (link.currentCaptureId != 0)
        deleteTakeFolder (link.currentCaptureId);

    takes.erase (takeId);
    engineTake = 0;
    return applied();
}

TakeCommandResult MixvaneController::stopTake (juce::int64 takeId, bool dropStems)
{
    syncTakes();
    const auto state = engine.state.load();

    if (takeId == 0 || takeId != engineTake || (state != CaptureEngine::capturing && state != CaptureEngine::armed))
        return refused();

    // The engine reports the finished capture; the take goes to review then.
    engine.requestStop();
    link.endTake();

    if (dropStems && link.currentCaptureId != 0)
        deleteTakeFolder (link.currentCaptureId);

    return applied (takeId);
}

void MixvaneController::openReview (juce::int64 takeId)
{
    const auto* take = findTake (takeId);

    if (take == nullptr || takeId != engineTake)
        return;

    link.endTake();

    // The master JSON is written only when the take has a capture id and its take folder exists.
    if (take->captureId != 0)
        if (const auto folder = LanecastLink::getTakeFolder (environment.folders, take->captureId);
            folder.isDirectory())
            writeMasterJson (take->result, folder);
}

TakeCommandResult MixvaneController::sendTake (juce::int64 takeId, const juce::String& notes)
{
    syncTakes();
    auto* take = findTake (takeId);

    // Sending needs the engine's result to still be this take's file, so a take whose capture the
    // engine has since replaced is refused.
    if (take == nullptr || takeId != engineTake || take->phase != MixvaneTake::review ||
        engine.getResult().file != take->result.file)
        return refused();

    // Notes are kept on the take whenever a send is refused, so a retry from the view does not
    // lose them.
    if (const auto why = whyNotSendable (*take); why.isNotEmpty())
    {
        take->request.notes = notes;
        return refused (why);
    }

    if (! send (notes, false))
    {
        take->request.notes = notes;
        return refused();
    }

    return applied (takeId);
}

void MixvaneController::deleteBounceAndStems (const MixvaneTake& take) const
{
    // A take that has been sent may have no result file, so the request's file is used instead.
    const auto bounce = take.result.file != juce::File() ? take.result.file : take.request.file;
    bounce.deleteFile();

    if (take.captureId != 0)
        deleteTakeFolder (take.captureId);

    if (take.request.stems.has_value())
        if (const auto folder = take.request.stems->zipFile.getParentDirectory(); folder.isDirectory())
            folder.deleteRecursively();
}

TakeCommandResult MixvaneController::discardTake (juce::int64 takeId)
{
    syncTakes();
    auto* take = findTake (takeId);

    if (take == nullptr)
        return refused();

    // Whether the uploader is running this take decides below between cancelling its upload and
    // deleting its files directly.
    const auto isUploaderRun = takeId == uploadTake && take->run == uploader.getRunNumber();

    switch (take->phase)
    {
        case MixvaneTake::review:
        case MixvaneTake::waitingForStems:
            if (takeId != engineTake)
                return refused();

            discardCapture();
            setPhase (takeId, MixvaneTake::discarded);
            return applied();

        case MixvaneTake::queued:
            // A queued take lives in waitingBounces, and its bounce and take folder are deleted
            // along with the entry.
            for (auto waiting = waitingBounces.begin(); waiting != waitingBounces.end(); ++waiting)
            {
                if (waiting->take == takeId)
                {
                    waiting->result.file.deleteFile();
                    deleteTakeFolder (waiting->captureId);
                    waitingBounces.erase (waiting);
                    setPhase (takeId, MixvaneTake::discarded);
                    return applied();
                }
            }

            return refused();

        case MixvaneTake::uploading:
        case MixvaneTake::failed:
            // Once the bounce is in, it is a version: only its stems can still be left out.
            if (take->finalized || (isUploaderRun && uploader.getState() == Uploader::finalizing))
                return refused ("The bounce is already in Velmora as a version: it can't be discarded");

            if (isUploaderRun)
                discardUpload();
            else
                deleteBounceAndStems (*take);

            setPhase (takeId, MixvaneTake::discarded);
            return applied();

        case MixvaneTake::none:
        case MixvaneTake::recording:
        case MixvaneTake::done:
        case MixvaneTake::discarded:
        default:
            return refused();
    }
}

TakeCommandResult MixvaneController::cancelUpload (juce::int64 takeId, int run)
{
    syncTakes();
    auto* take = findTake (takeId);

    if (take == nullptr || take->phase != MixvaneTake::uploading || take->run != run || takeId != uploadTake ||
        run != uploader.getRunNumber() || ! uploader.isBusy() || take->finalized)
        return refused();

    if (uploader.getState() == Uploader::finalizing)
        return refused ("The bounce is already in Velmora as a version: it can't be discarded");

    // An automatic upload has no capture to return to, so cancelling it discards the take.
    if (take->request.automatic)
        return discardTake (takeId);

    // A manual upload's capture is still the engine's: the user reviews it again, and automatic sending
    // leaves it to them.
    uploader.cancel();
    // handled keeps automatic sending from picking the capture up again in syncEngineTake.
    handled = true;
    take->phase = MixvaneTake::review;
    return applied (takeId);
}

TakeCommandResult MixvaneController::retryTake (juce::int64 takeId, int run)
{
    syncTakes();
    auto* take = findTake (takeId);

    if (take == nullptr || take->phase != MixvaneTake::failed || take->run != run || takeId != uploadTake ||
        run != uploader.getRunNumber() || uploader.getState() != Uploader::failed)
        return refused();

    if (const auto why = whyNotSendable (*take); why.isNotEmpty())
        return refused (why);

    uploader.retry();
    take->phase = MixvaneTake::uploading;
    return applied (takeId);
}

TakeCommandResult MixvaneController::skipStems (juce::int64 takeId, int run)
{
    syncTakes();
    auto* take = findTake (takeId);

    // Only a take whose bounce is already finalized can skip its stems.
    if (take == nullptr || take->run != run || ! take->finalized ||
        (take->phase != MixvaneTake::uploading && take->phase != MixvaneTake::failed))
        return refused();

    const auto isUploaderRun = takeId == uploadTake && run == uploader.getRunNumber();

    if (isUploaderRun)
    {
        const auto state = uploader.getState();

        // While finalizing or attaching stems, the uploader's run can't be cut short, so skipping
        // is refused.
        if (state == Uploader::finalizing || state == Uploader::attachingStems)
            return refused();

        uploader.cancel();
    }

    // The version is in; its stems stay behind and their take folder goes.
    if (take->request.stems.has_value())
        if (const auto folder = take->request.stems->zipFile.getParentDirectory(); folder.isDirectory())
            folder.deleteRecursively();

    setPhase (takeId, MixvaneTake::done);
    return applied (takeId);
}

TakeCommandResult MixvaneController::finishTake (juce::int64 takeId, int run)
{
    syncTakes();
    auto* take = findTake (takeId);

    if (take == nullptr || take->phase != MixvaneTake::done || take->run != run)
        return refused();

    // Only this take's finished upload is put away; a later one the controller started runs on.
    if (takeId == uploadTake && run == uploader.getRunNumber() && uploader.getState() == Uploader::done)
        uploader.cancel();

    releaseSentCapture (*take);
    return applied (takeId);
}

//==============================================================================
juce::StringArray MixvaneController::bouncesLeftBehind (const juce::String& why) const
{
    juce::StringArray lines;

    for (const auto& [id, take] : takes)
    {
        // The same fallback as deleteBounceAndStems, so a sent take is judged by its request's
        // file.
        const auto bounce = take.result.file != juce::File() ? take.result.file : take.request.file;

        if (bounce == juce::File() || ! bounce.existsAsFile())
            continue;

        const auto inUploader = id == uploadTake && take.run == uploader.getRunNumber();
        // A failed automatic upload that has been given up is not listed as unsent.
        const auto givenUp = inUploader && automatic && gaveUp;

        if (take.phase == MixvaneTake::review || take.phase == MixvaneTake::waitingForStems ||
            (take.phase == MixvaneTake::failed && ! take.finalized && ! givenUp) ||
            (take.phase == MixvaneTake::uploading && ! take.finalized))
            lines.add (unsentLine (why, bounce));
    }

    return lines;
}
