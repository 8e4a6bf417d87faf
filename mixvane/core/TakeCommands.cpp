/*
 * Carries out the capture panel's commands on a take: arm, disarm, stop, review, send, discard,
 * cancel, retry, skip stems, finish and align. Most commands first ask the owner to bring the
 * takes in step, then check that the named take, and for outcome buttons its run, still matches
 * what the engine, uploader or queue holds. A stale click is refused rather than applied to
 * another take. An applied command moves the engine, link, uploader or queue and sets the take's
 * phase in the TakeBook. A refusal may carry a reason for the user.
 */
#include "mixvane/core/TakeCommands.h"

#include "mixvane/core/MasterJson.h"
#include "shared/link/LanecastLink.h"

namespace
{
    // The reasons a refusal can carry; every other refusal carries an empty reason.
    constexpr auto alreadyAVersion = "The bounce is already in Velmora as a version: it can't be discarded";
    constexpr auto versionInWithoutStems =
        "The version is in Velmora; its stems can't be sent again now that another upload came after it";
    constexpr auto anotherUploadRuns = "Another upload is on its way: try again once it is done";
} // namespace

TakeCommands::TakeCommands (const Environment& environmentToUse, CaptureEngine& engineToUse, Uploader& uploaderToUse,
                            LanecastLink::MixSide& linkToUse, LinkTake& linkTakeToUse, TakeBook& takesToUse,
                            EngineCapture& captureToUse, UploadQueue& queueToUse, const SendPermission& permissionToAsk,
                            bool& handledToSet, Owner ownerToAsk)
    : environment (environmentToUse)
    , engine (engineToUse)
    , uploader (uploaderToUse)
    , link (linkToUse)
    , linkTake (linkTakeToUse)
    , takes (takesToUse)
    , capture (captureToUse)
    , queue (queueToUse)
    , permission (permissionToAsk)
    , handled (handledToSet)
    , owner (std::move (ownerToAsk))
{
}

// A refusal names no take, so its take is 0.
TakeCommandResult TakeCommands::refused (const juce::String& why)
{
    return { false, why, 0 };
}

// An applied command names the take it acted on, or 0 when that take no longer exists.
TakeCommandResult TakeCommands::applied (juce::int64 take)
{
    return { true, {}, take };
}

TakeCommandResult TakeCommands::arm (juce::int64 shownTake)
{
    owner.syncTakes();

    // A finished capture waits for its review, or an upload started here waits to be shown: arming
    // now would replace the capture's take.
    if (shownTake != takes.getEngineTakeId() || engine.getState() != CaptureEngine::idle || uploader.isBusy())
        return refused();

    // The second sync picks up the take the engine now holds, so the result names the new take.
    engine.arm();
    link.startManualTake();
    owner.syncTakes();
    return applied (takes.getEngineTakeId());
}

TakeCommandResult TakeCommands::disarm (juce::int64 takeId)
{
    owner.syncTakes();

    // engine.disarm() runs last in the condition, so the engine is disarmed only for the matching
    // take, and its false return also refuses.
    if (takeId == 0 || takeId != takes.getEngineTakeId() || ! engine.disarm())
        return refused();

    // Nothing of the take is kept: its link folder goes, it leaves the book, and the engine is
    // recorded as holding no take.
    link.endTake();
    deleteCurrentTakeFolder();
    takes.erase (takeId);
    takes.setEngineTakeId (0);
    return applied();
}

TakeCommandResult TakeCommands::stop (juce::int64 takeId, bool dropStems)
{
    owner.syncTakes();
    const auto state = engine.getState();

    // Stop is accepted while armed as well as while capturing.
    if (takeId == 0 || takeId != takes.getEngineTakeId() ||
        (state != CaptureEngine::capturing && state != CaptureEngine::armed))
        return refused();

    // The engine reports the finished capture; the take goes to review then.
    engine.requestStop();
    link.endTake();

    // Dropping stems removes the link's folder at once, while the take itself stays for review.
    if (dropStems)
        deleteCurrentTakeFolder();

    return applied (takeId);
}

void TakeCommands::deleteCurrentTakeFolder() const
{
    // With no current link capture (id 0) there is no folder to delete.
    if (link.currentCaptureId != 0)
        linkTake.deleteFolder (link.currentCaptureId);
}

void TakeCommands::openReview (juce::int64 takeId)
{
    const auto* take = takes.find (takeId);

    // Unlike the other commands this does no sync and returns silently when the take is not the
    // engine's.
    if (take == nullptr || takeId != takes.getEngineTakeId())
        return;

    link.endTake();

    // The master JSON is written only when the take has a capture id and its link folder exists on
    // disk.
    if (take->captureId != 0)
        if (const auto folder = LanecastLink::getTakeFolder (environment.folders, take->captureId);
            folder.isDirectory())
            writeMasterJson (take->result, folder);
}

TakeCommandResult TakeCommands::send (juce::int64 takeId, const juce::String& notes)
{
    owner.syncTakes();
    auto* take = takes.find (takeId);

    if (take == nullptr || take->phase != MixvaneTake::review)
        return refused();

    const auto held = take->held;

    // A take that is not held must be the engine's and still match the engine's result file;
    // otherwise the reviewed capture has been replaced.
    if (! held && (takeId != takes.getEngineTakeId() || engine.getResult().file != take->result.file))
        return refused();

    if (const auto why = permission.whyNotSendable (*take); why.isNotEmpty())
    {
        // The notes stay on the take on each refusal, so a reopened review shows them again.
        take->request.notes = notes;
        return refused (why);
    }

    if (! (held ? owner.sendHeldTake (takeId, notes) : owner.sendCapture (notes)))
    {
        take->request.notes = notes;
        return refused();
    }

    return applied (takeId);
}

void TakeCommands::deleteBounceAndStems (const MixvaneTake& take) const
{
    // An empty result file compares equal to juce::File(), so the request's file is deleted in its
    // place.
    const auto bounce = take.result.file != juce::File() ? take.result.file : take.request.file;
    bounce.deleteFile();

    if (take.captureId != 0)
        linkTake.deleteFolder (take.captureId);

    EngineCapture::deleteStemsFolder (take.request);
}

TakeCommandResult TakeCommands::discard (juce::int64 takeId)
{
    owner.syncTakes();
    auto* take = takes.find (takeId);

    if (take == nullptr)
        return refused();

    const auto isUploaderRun = takes.isUploaderRun (*take);

    switch (take->phase)
    {
        case MixvaneTake::review:
        case MixvaneTake::waitingForStems:
            // Files of a held take are deleted here. The engine's own take is discarded through
            // the capture, and any other take in review is refused.
            if (take->held)
                deleteBounceAndStems (*take);
            else if (takeId == takes.getEngineTakeId())
                capture.discard();
            else
                return refused();

            break;

        case MixvaneTake::queued:
            // The queue refuses when the take is no longer waiting in it.
            if (! queue.discard (takeId))
                return refused();

            break;

        case MixvaneTake::uploading:
        case MixvaneTake::failed:
            // Once the bounce is in, it is a version: only its stems can still be left out.
            if (take->finalized || (isUploaderRun && uploader.getState() == Uploader::finalizing))
                return refused (alreadyAVersion);

            // The uploader's current run is dropped through the capture, while a take from an
            // earlier run deletes its own files.
            if (isUploaderRun)
                capture.discardUpload();
            else
                deleteBounceAndStems (*take);

            break;

        case MixvaneTake::none:
        case MixvaneTake::recording:
        case MixvaneTake::done:
        case MixvaneTake::discarded:
        default:
            return refused();
    }

    takes.setPhase (takeId, MixvaneTake::discarded);
    return applied();
}

TakeCommandResult TakeCommands::cancelUpload (juce::int64 takeId, int run)
{
    owner.syncTakes();
    auto* take = takes.find (takeId);

    // The run must match too, so a button left over from an earlier run of the same take is
    // refused.
    if (take == nullptr || take->phase != MixvaneTake::uploading || take->run != run || ! takes.isUploaderRun (*take) ||
        ! uploader.isBusy() || take->finalized)
        return refused();

    if (uploader.getState() == Uploader::finalizing)
        return refused (alreadyAVersion);

    // An automatic upload is discarded outright; discard syncs again and then runs the uploading
    // branch.
    if (take->request.automatic)
        return discard (takeId);

    // A manual upload's capture is still the engine's: the user reviews it again, and automatic sending
    // leaves it to them.
    uploader.cancel();
    // The controller's shared flag is set, and the take returns to review instead of being
    // discarded.
    handled = true;
    take->phase = MixvaneTake::review;
    return applied (takeId);
}

TakeCommandResult TakeCommands::retry (juce::int64 takeId, int run)
{
    owner.syncTakes();
    auto* take = takes.find (takeId);

    if (take == nullptr || take->phase != MixvaneTake::failed || take->run != run)
        return refused();

    if (const auto why = permission.whyNotSendable (*take); why.isNotEmpty())
        return refused (why);

    if (takes.isUploaderRun (*take))
    {
        // Retrying in place needs the uploader itself to be failed.
        if (uploader.getState() != Uploader::failed)
            return refused();

        uploader.retry();
        take->phase = MixvaneTake::uploading;
        return applied (takeId);
    }

    // A later upload took the uploader's run: this take starts its own again, its bounce from the first step.
    if (take->finalized)
        return refused (versionInWithoutStems);

    // The queue cannot restart this take while another upload holds the uploader.
    if (queue.isUploaderTaken())
        return refused (anotherUploadRuns);

    // The restart sends the bounce from the first step, so the file must still exist.
    if (! take->request.file.existsAsFile())
        return refused();

    queue.restart (takeId);
    return applied (takeId);
}

TakeCommandResult TakeCommands::skipStems (juce::int64 takeId, int run)
{
    owner.syncTakes();
    auto* take = takes.find (takeId);

    // Only a finalized take, whose bounce is already a version, can skip its stems.
    if (take == nullptr || take->run != run || ! take->finalized ||
        (take->phase != MixvaneTake::uploading && take->phase != MixvaneTake::failed))
        return refused();

    if (takes.isUploaderRun (*take))
    {
        const auto state = uploader.getState();

        // While the bounce is finalizing or stems are attaching, skipping is refused; in any other
        // state the uploader's run is cancelled first.
        if (state == Uploader::finalizing || state == Uploader::attachingStems)
            return refused();

        uploader.cancel();
    }

    // The version is in; its stems stay behind and their take folder goes, and so does the bounce, which
    // nothing sends any more.
    EngineCapture::deleteStemsFolder (take->request);
    take->request.file.deleteFile();
    takes.setPhase (takeId, MixvaneTake::done);
    return applied (takeId);
}

TakeCommandResult TakeCommands::finish (juce::int64 takeId, int run)
{
    owner.syncTakes();
    auto* take = takes.find (takeId);

    if (take == nullptr || take->phase != MixvaneTake::done || take->run != run)
        return refused();

    // Only this take's finished upload is put away; a later one the controller started runs on.
    if (takes.isUploaderRun (*take) && uploader.getState() == Uploader::done)
        uploader.cancel();

    // The capture releases the sent take whether or not the uploader was cancelled.
    capture.releaseSent (*take);
    return applied (takeId);
}

TakeCommandResult TakeCommands::alignToStems (juce::int64 takeId)
{
    owner.syncTakes();
    const auto* take = takes.find (takeId);

    if (take == nullptr || takeId != takes.getEngineTakeId() ||
        (take->phase != MixvaneTake::review && take->phase != MixvaneTake::waitingForStems))
        return refused();

    owner.alignCapture();
    return applied (takeId);
}

void TakeCommands::keepNotes (juce::int64 takeId, const juce::String& notes)
{
    // An unknown take is ignored.
    if (auto* take = takes.find (takeId))
        take->request.notes = notes;
}
