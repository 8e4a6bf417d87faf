#include "mixvane/core/TakeBook.h"

namespace
{
    // Ended takes, and failed ones another upload has replaced, kept so that a view still showing one
    // learns what became of it or can still discard its bounce.
    constexpr size_t endedTakesKept = 8;
    constexpr size_t arrivedVersionsKept = 16;

    bool isEnded (MixvaneTake::Phase phase) noexcept
    {
        return phase == MixvaneTake::done || phase == MixvaneTake::discarded;
    }

    // Not sent yet: its version is still to come, after those of the takes sent before it.
    bool isUnsent (MixvaneTake::Phase phase) noexcept
    {
        return phase == MixvaneTake::recording || phase == MixvaneTake::waitingForStems ||
               phase == MixvaneTake::review || phase == MixvaneTake::queued;
    }

    bool isSameTrack (const TrackTarget& a, const TrackTarget& b)
    {
        if (a.projectId != b.projectId || a.artistId != b.artistId)
            return false;

        // A track still to be created is known by its title.
        return a.trackId.isNotEmpty() ? a.trackId == b.trackId : b.trackId.isEmpty() && a.trackTitle == b.trackTitle;
    }
} // namespace

TakeBook::TakeBook (const CaptureEngine& engineToRead, const Uploader& uploaderToRead,
                    const AccountScope& accountScopeToRead, const SharedTrackTarget& targetToRead,
                    TrackFigures figuresToRead)
    : engine (engineToRead)
    , uploader (uploaderToRead)
    , accountScope (accountScopeToRead)
    , target (targetToRead)
    , figures (figuresToRead)
{
}

MixvaneTake* TakeBook::find (juce::int64 takeId)
{
    const auto found = takes.find (takeId);
    return found != takes.end() ? &found->second : nullptr;
}

const MixvaneTake* TakeBook::find (juce::int64 takeId) const
{
    const auto found = takes.find (takeId);
    return found != takes.end() ? &found->second : nullptr;
}

MixvaneTake& TakeBook::make (MixvaneTake::Phase phase)
{
    auto& take = takes[++lastTakeId];
    take.id = lastTakeId;
    take.phase = phase;
    recordFor (take);
    return take;
}

void TakeBook::recordFor (MixvaneTake& take) const
{
    const auto signedIn = accountScope.isSignedIn();
    take.uid = signedIn ? accountScope.getSession().uid : juce::String();
    take.accountName = signedIn ? accountScope.getSession().userName : juce::String();
    take.target = target.get();
    take.forApproval = figures.forApproval.load();
    take.orderIndex = figures.orderIndex.load();
    take.nextVersion = nextVersionFor (take.target, take.id);
}

// The editor's figure may lag: with its window closed nothing tells it of the versions sent since.
int TakeBook::nextVersionFor (const TrackTarget& track, juce::int64 except) const
{
    auto next = figures.nextVersion.load();

    for (const auto& [id, take] : takes)
    {
        if (id == except || take.phase == MixvaneTake::none || take.phase == MixvaneTake::discarded ||
            ! isSameTrack (take.target, track))
            continue;

        const auto version = take.finalized ? take.version : take.nextVersion;

        if (version > 0 && (take.finalized || ! isUnsent (take.phase)))
            next = juce::jmax (next, version + 1);
    }

    return next;
}

// The takes still to be sent after this version come after it on its track, which they join when this
// upload created it.
void TakeBook::versionArrived (const MixvaneTake& sent, const juce::String& trackId)
{
    for (auto& [id, take] : takes)
    {
        if (id == sent.id || ! isUnsent (take.phase) || ! isSameTrack (take.target, sent.target))
            continue;

        if (take.target.trackId.isEmpty())
            take.target.trackId = trackId;

        if (sent.version > 0 && ! sent.pending)
            take.nextVersion = juce::jmax (take.nextVersion, sent.version + 1);
    }
}

juce::int64 TakeBook::getOldestQueued() const
{
    for (const auto& [id, take] : takes)
        if (take.phase == MixvaneTake::queued)
            return id;

    return 0;
}

int TakeBook::countQueued() const
{
    return (int) getQueued().size();
}

std::vector<juce::int64> TakeBook::getQueued() const
{
    std::vector<juce::int64> queued;

    for (const auto& [id, take] : takes)
        if (take.phase == MixvaneTake::queued)
            queued.push_back (id);

    return queued;
}

void TakeBook::setPhase (juce::int64 takeId, MixvaneTake::Phase phase)
{
    if (auto* take = find (takeId))
        take->phase = phase;

    if (phase == MixvaneTake::discarded || phase == MixvaneTake::queued || phase == MixvaneTake::done)
        if (engineTake == takeId && phase != MixvaneTake::done)
            engineTake = 0;

    forgetEndedTakes();
}

void TakeBook::erase (juce::int64 takeId)
{
    takes.erase (takeId);
}

void TakeBook::forgetEndedTakes()
{
    const auto prunable = [this] (const MixvaneTake& take)
    {
        return (isEnded (take.phase) || take.phase == MixvaneTake::failed) && take.id != engineTake &&
               take.id != uploadTake;
    };

    size_t ended = 0;

    for (const auto& [id, take] : takes)
        if (prunable (take))
            ++ended;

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

// The engine's capture is a take from the moment it records; one that ends before a tick saw it
// record becomes one when it is seen finished.
void TakeBook::syncEngineTake (juce::int64 linkCaptureId, bool sendsAutomatically,
                               const std::function<bool()>& stemsWaiting)
{
    const auto loaded = engine.getState();
    const auto state = loaded == CaptureEngine::capturing && engine.isTentative() ? (int) CaptureEngine::idle : loaded;
    auto* current = find (engineTake);

    // A take queued behind an upload or discarded is no longer the engine's.
    if (current != nullptr && (current->phase == MixvaneTake::none || current->phase == MixvaneTake::queued ||
                               current->phase == MixvaneTake::discarded))
        current = nullptr;

    const auto recordingTake = [this, &current]
    {
        if (current == nullptr || current->phase != MixvaneTake::recording)
        {
            current = &make (MixvaneTake::recording);
            engineTake = current->id;
        }
    };

    if (state == CaptureEngine::armed || state == CaptureEngine::capturing || state == CaptureEngine::stopping)
    {
        // Armed again straight from a failure nobody released: that take is over.
        if (current != nullptr && current->captureFailed)
            current->phase = MixvaneTake::discarded;

        recordingTake();

        // Armed, it waits for an export that has not begun: what it is recorded for is fixed when it is.
        if (state == CaptureEngine::armed)
            recordFor (*current);

        current->armed = state == CaptureEngine::armed;
        current->startedByExport = engine.wasStartedByExport();
        return;
    }

    // A capture that could not be recorded stays its take until the controller releases it, so that the
    // release and the sentence name that take.
    if (state == CaptureEngine::failed)
    {
        recordingTake();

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

        if (current != nullptr && current->phase != MixvaneTake::recording && current->result.file != result.file)
            current = nullptr;

        if (current == nullptr)
        {
            current = &make (MixvaneTake::review);
            current->result = result;
            current->captureId = linkCaptureId;
            engineTake = current->id;
        }

        if (current->result.file == result.file)
            current->result = result; // trimmed to its stems since

        if (current->phase == MixvaneTake::recording)
        {
            current->result = result;
            current->captureId = linkCaptureId;
            current->phase = MixvaneTake::review;
        }

        if (current->phase == MixvaneTake::review || current->phase == MixvaneTake::waitingForStems)
        {
            current->phase = stemsWaiting() ? MixvaneTake::waitingForStems : MixvaneTake::review;
            current->sendsAutomatically = sendsAutomatically;
        }

        current->armed = false;
        current->startedByExport = engine.wasStartedByExport();
        return;
    }

    // Idle: a take still recording was disarmed; one in review was freed by a rule that had it discarded.
    if (current != nullptr)
    {
        if (current->phase == MixvaneTake::recording)
            takes.erase (current->id);
        else if (current->phase == MixvaneTake::review || current->phase == MixvaneTake::waitingForStems)
            current->phase = MixvaneTake::discarded;
    }

    engineTake = 0;
}

// The uploader's latest run is the upload take's; what it reached is the take's state.
MixvaneTake* TakeBook::syncUploadTake()
{
    auto* take = find (uploadTake);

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
        return nullptr;

    if (uploader.isFinalized() && ! take->finalized)
    {
        take->finalized = true;
        take->version = uploader.getVersionNumber();
        take->pending = uploader.isPending();
        versionArrived (*take, uploader.getTrackId());
    }

    if (uploader.getState() == Uploader::done)
    {
        take->attached = uploader.isAttached();
        take->stemCount = uploader.getStemCount();
    }

    if (take->phase == MixvaneTake::discarded || take->phase == MixvaneTake::done || take->phase == MixvaneTake::review)
        return nullptr;

    const auto state = uploader.getState();

    if (uploader.isBusy())
    {
        take->phase = MixvaneTake::uploading;
        return nullptr;
    }

    if (state == Uploader::failed)
    {
        take->phase = MixvaneTake::failed;
        take->failure = uploader.getError();
        return take;
    }

    if (state == Uploader::done || uploader.isFinalized())
    {
        take->phase = MixvaneTake::done;
        return take;
    }

    return nullptr;
}

void TakeBook::startUpload (juce::int64 takeId, const Uploader::Request& request)
{
    if (auto* take = find (takeId))
    {
        take->request = request;
        take->run = uploader.getRunNumber();
        take->phase = MixvaneTake::uploading;
        take->failure.clear();
        uploadTake = takeId;
    }
}

bool TakeBook::isUploaderRun (const MixvaneTake& take) const
{
    return take.id == uploadTake && take.run == uploader.getRunNumber();
}

void TakeBook::nameUploaderRun()
{
    if (auto* take = find (uploadTake); take != nullptr && isUploaderRun (*take))
        take->named = true;
}

juce::Array<juce::File> TakeBook::unsentBounces (bool uploaderRunGivenUp) const
{
    juce::Array<juce::File> bounces;

    for (const auto& [id, take] : takes)
    {
        const auto bounce = take.result.file != juce::File() ? take.result.file : take.request.file;

        if (bounce == juce::File() || ! bounce.existsAsFile())
            continue;

        const auto givenUp = isUploaderRun (take) && uploaderRunGivenUp;

        if (take.phase == MixvaneTake::review || take.phase == MixvaneTake::waitingForStems ||
            (take.phase == MixvaneTake::failed && ! take.finalized && ! givenUp) ||
            (take.phase == MixvaneTake::uploading && ! take.finalized))
            bounces.add (bounce);
    }

    return bounces;
}

std::vector<TakeBook::UnsentStems> TakeBook::unsentStems() const
{
    std::vector<UnsentStems> unsent;

    for (const auto& [id, take] : takes)
    {
        if (take.phase != MixvaneTake::failed || ! take.finalized || ! take.request.stems.has_value())
            continue;

        if (const auto folder = take.request.stems->zipFile.getParentDirectory(); folder.isDirectory())
            unsent.push_back ({ take.version, folder });
    }

    return unsent;
}

std::vector<TakeBook::ArrivedVersion> TakeBook::getArrivedSince (int serial) const
{
    std::vector<ArrivedVersion> since;

    for (const auto& version : arrived)
        if (version.serial > serial)
            since.push_back (version);

    return since;
}

MixvaneTakeSnapshot TakeBook::getSnapshot (juce::int64 shownTake) const
{
    MixvaneTakeSnapshot snapshot;

    if (const auto* take = find (shownTake))
        snapshot.shown = *take;

    if (const auto* take = find (engineTake))
        snapshot.engine = *take;

    if (const auto* take = find (uploadTake))
        snapshot.upload = *take;

    // The shown take when it is held, else the oldest held one.
    if (snapshot.shown.held && snapshot.shown.phase == MixvaneTake::review)
    {
        snapshot.held = snapshot.shown;
    }
    else
    {
        for (const auto& [id, take] : takes)
        {
            if (take.held && take.phase == MixvaneTake::review)
            {
                snapshot.held = take;
                break;
            }
        }
    }

    snapshot.uploadBusy = uploader.isBusy();
    snapshot.uploaderState = uploader.getState();
    snapshot.uploaderRun = uploader.getRunNumber();
    snapshot.uploaderFinalized = uploader.isFinalized();
    snapshot.autoArmed = engine.isAutoArmed();
    snapshot.failedCapture = failedCaptureTake;
    return snapshot;
}
