#pragma once

#include "mixvane/core/MixvaneTake.h"
#include "mixvane/core/SharedTrackTarget.h"
#include "mixvane/service/AccountScope.h"
#include "mixvane/service/Uploader.h"
#include "shared/capture/CaptureEngine.h"

#include <atomic>
#include <functional>
#include <map>
#include <vector>

/** The automatic-send controller's record of every take, from its recording to its outcome, and the
    phases a take passes through as the engine and the uploader move on. It reads the engine and the
    uploader and never drives them; the controller, its one owner, does. Message thread only.
*/
class TakeBook
{
public:
    /** The figures of the linked track that only the editor knows, read when a take is recorded. */
    struct TrackFigures
    {
        const std::atomic<int>& nextVersion;
        const std::atomic<int>& orderIndex;
        const std::atomic<bool>& forApproval;
    };

    TakeBook (const CaptureEngine& engine, const Uploader& uploader, const AccountScope& accountScope,
              const SharedTrackTarget& target, TrackFigures figures);

    MixvaneTake* find (juce::int64 takeId);
    const MixvaneTake* find (juce::int64 takeId) const;

    /** A new take of the account signed in now, for the track linked now. */
    MixvaneTake& make (MixvaneTake::Phase phase);

    /** The take is for the account signed in now and the track linked now, with the version that track
        gets next: what it is sent as, whatever is signed in or linked later.
    */
    void recordFor (MixvaneTake& take) const;

    /** The oldest take waiting in the queue for the uploader, or 0; how many wait. */
    juce::int64 getOldestQueued() const;
    int countQueued() const;
    std::vector<juce::int64> getQueued() const;

    void setPhase (juce::int64 takeId, MixvaneTake::Phase phase);
    void erase (juce::int64 takeId);

    /** Brings the engine's take in step with its state; stemsWaiting is asked only of a finished capture,
        sendsAutomatically is whether automatic sending still judges it.
    */
    void syncEngineTake (juce::int64 linkCaptureId, bool sendsAutomatically, const std::function<bool()>& stemsWaiting);

    /** Brings the take of the uploader's latest run in step with it. Returns that take when this sync found
        its run failed or done, so that the controller lets go of its capture; else nullptr.
    */
    MixvaneTake* syncUploadTake();

    /** Keeps the last few ended takes and forgets older ones. */
    void forgetEndedTakes();

    /** The take the engine holds (armed, recording or finished), or 0. */
    juce::int64 getEngineTakeId() const noexcept { return engineTake; }
    void setEngineTakeId (juce::int64 takeId) noexcept { engineTake = takeId; }

    /** The take of the uploader's latest run, or 0. */
    juce::int64 getUploadTakeId() const noexcept { return uploadTake; }

    /** The take went to the uploader as its current run. */
    void startUpload (juce::int64 takeId, const Uploader::Request& request);

    /** The take is the uploader's current run. */
    bool isUploaderRun (const MixvaneTake& take) const;

    /** The uploader's current run's take was named in the export log as left behind. */
    void nameUploaderRun();

    /** The bounces of takes that were never sent: in review, failed and not given up, or uploading before
        their bounce was in.
    */
    juce::Array<juce::File> unsentBounces (bool uploaderRunGivenUp) const;

    /** Stems that never reached the version their take became: its upload failed after the bounce was in,
        waiting for its retry or for the user.
    */
    struct UnsentStems
    {
        int version = 0;
        juce::File folder;
    };

    std::vector<UnsentStems> unsentStems() const;

    /** Everything a capture panel reads at one poll, of the take it shows and of the others. */
    MixvaneTakeSnapshot getSnapshot (juce::int64 shownTake) const;

    /** The latest take the engine could not record, until the next capture: the capture panel tells it once. */
    juce::int64 getFailedCaptureTake() const noexcept { return failedCaptureTake; }
    void setFailedCaptureTake (juce::int64 takeId) noexcept { failedCaptureTake = takeId; }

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

private:
    int nextVersionFor (const TrackTarget& track, juce::int64 except) const;
    void versionArrived (const MixvaneTake& sent, const juce::String& trackId);

    const CaptureEngine& engine;
    const Uploader& uploader;
    const AccountScope& accountScope;
    const SharedTrackTarget& target;
    const TrackFigures figures;

    std::map<juce::int64, MixvaneTake> takes;
    juce::int64 lastTakeId = 0;
    juce::int64 engineTake = 0;
    juce::int64 uploadTake = 0;
    juce::int64 failedCaptureTake = 0;
    int arrivedSerial = 0;
    int arrivedRun = 0;
    std::vector<ArrivedVersion> arrived;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeBook)
};
