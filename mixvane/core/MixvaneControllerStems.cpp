/*
 * Matches the current capture's stem slots against the engine's finished bounce. It counts slots
 * still armed or recording to decide whether a take waits for stems, trims the bounce's start to
 * line up with its stems, and builds an upload plan that bundles the finished stems with the
 * bounce's timeline. Anywhere stems are used, only slots that are done, hold samples and share the
 * bounce's sample rate count. alignEngineCapture acts at most once per capture number, and stems
 * have to be collected while the take's slots still name it.
 */
#include "mixvane/core/MixvaneController.h"

#include "mixvane/stems/StemAlignment.h"
#include "mixvane/stems/StemFileNames.h"
#include "shared/capture/CaptureMetadata.h"
#include "shared/link/LanecastLink.h"

#include <cmath>
#include <limits>

namespace
{
    // Equal within rounding; rates that are not finite must match exactly.
    bool isSameSampleRate (double a, double b) noexcept
    {
        // NaN compares unequal even to itself, so a NaN rate never matches; infinities match only
        // when they have the same sign.
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        // Differences below the smallest normal double count as equal, which covers two zeros.
        // Otherwise the tolerance is one epsilon of the larger rate: 48000 against
        // 48000.0000000001 differs by about 1e-10, above the bound of about 1.07e-11, so they are
        // not the same.
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<double>::min() ||
               difference <= juce::jmax (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
    }

    std::vector<TimelinePoint> readStemTimelineFile (const juce::File& jsonFile)
    {
        if (! jsonFile.existsAsFile())
            return {};

        auto timelineComplete = false;
        // A timeline the metadata does not mark complete is dropped whole, so a stem never carries
        // a partial timeline; a missing JSON file also gives an empty one.
        auto timeline = readStemTimeline (readCaptureMetadata (jsonFile), timelineComplete);
        return timelineComplete ? timeline : std::vector<TimelinePoint>();
    }
} // namespace

StemWaitStatus MixvaneController::getStemWaitStatus() const
{
    StemWaitStatus status;

    // Only the current capture's slots are looked at here, unlike finishedStemSlots, which takes
    // any capture id.
    for (const auto& slot : link.listTakeSlots (link.currentCaptureId))
    {
        // A slot that is done but holds zero samples counts neither as pending nor as finished.
        if (slot.status == linkSlotArmed || slot.status == linkSlotRecording)
            ++status.pending;
        else if (slot.status == linkSlotDone && slot.samples > 0)
            status.finishedNames.add (slot.stemName);
    }

    // Pending stems keep the take waiting only until stemWaitMs have passed since the capture
    // ended; after that the wait ends even with slots still recording.
    status.waiting = status.pending > 0 && Clock::elapsedSince (captureEndTime, now()) < stemWaitMs;
    return status;
}

std::vector<LanecastLink::TakeSlot> MixvaneController::finishedStemSlots (juce::int64 captureId,
                                                                          double sampleRate) const
{
    auto slots = link.listTakeSlots (captureId);

    // Keeps only slots that are done, hold samples and share the bounce's sample rate; a stem at
    // another rate would not line up with the bounce.
    std::erase_if (slots,
                   [sampleRate] (const LanecastLink::TakeSlot& slot)
                   {
                       return slot.status != linkSlotDone || slot.samples <= 0 ||
                              ! isSameSampleRate ((double) slot.sampleRate, sampleRate);
                   });

    return slots;
}

TakeCommandResult MixvaneController::alignToStemTakes (juce::int64 takeId)
{
    syncTakes();
    const auto* take = findTake (takeId);

    // Aligning is refused unless the take is the engine's own and is still in review or waiting
    // for stems.
    if (take == nullptr || takeId != engineTake ||
        (take->phase != MixvaneTake::review && take->phase != MixvaneTake::waitingForStems))
        return refused();

    alignEngineCapture();
    return applied (takeId);
}

void MixvaneController::alignEngineCapture()
{
    const auto result = engine.getResult();

    // Runs only for a finished engine, and once per capture number, so repeated calls never trim
    // the same bounce twice.
    if (engine.state.load() != CaptureEngine::finished || result.captureNumber == alignedCaptureNumber)
        return;

    // Marked before the timeline check, so a capture with an incomplete timeline is not looked at
    // again on every later call.
    alignedCaptureNumber = result.captureNumber;

    if (! result.timelineComplete)
        return;

    std::vector<juce::int64> starts;

    for (const auto& slot : finishedStemSlots (link.currentCaptureId, result.sampleRate))
        starts.push_back (slot.timelineStartSamples);

    // With no PPQ timeline, NaN is passed on as the first PPQ.
    const auto firstPpq =
        result.timelinePpq.empty() ? std::numeric_limits<double>::quiet_NaN() : result.timelinePpq.front();
    const auto offset = stemAlignmentOffset (result.timeline, firstPpq, result.bpm, result.sampleRate, starts);

    const auto trim = [this, offset] { return engine.trimStart (offset); };

    // A positive offset is trimmed through the preview's changeFile when a preview exists,
    // otherwise directly; trimCount and the log change only when that call returns true.
    if (offset > 0 && (preview != nullptr ? preview->changeFile (result.file, trim) : trim()))
    {
        ++trimCount;
        queueLog ("started the version where its stems start: " + juce::String (offset) +
                  " samples the DAW rendered before the bounce dropped");
    }
}

std::optional<StemUploadPlan> MixvaneController::planStemUpload (const CaptureEngine::Result& result) const
{
    const auto captureId = link.currentCaptureId;
    return makeStemPlan (result, captureId, collectStems (captureId, result.sampleRate));
}

// Read while the take's slots still name it: the per-track instances reuse their slots for the next take.
std::vector<StemPlanEntry> MixvaneController::collectStems (juce::int64 captureId, double sampleRate) const
{
    std::vector<StemPlanEntry> stems;

    for (const auto& slot : finishedStemSlots (captureId, sampleRate))
    {
        const auto wav = LanecastLink::getSlotFile (environment.folders, captureId, slot.slot);
        const auto timeline = readStemTimelineFile (wav.withFileExtension ("json"));
        stems.push_back ({ wav, slot.stemName, slot.timelineStartSamples, timeline });
    }

    return stems;
}

std::optional<StemUploadPlan> MixvaneController::makeStemPlan (const CaptureEngine::Result& result,
                                                               juce::int64 captureId,
                                                               std::vector<StemPlanEntry> stems) const
{
    if (stems.empty())
        return std::nullopt;

    StemUploadPlan plan;
    plan.stems = std::move (stems);

    const auto version = nextVersion.load();
    // The version goes into the name only from 1 upwards and not for approval: title "Song" at
    // version 3 gives "Song v3 stems", while version 0 or an approval upload gives "Song stems".
    const auto versionPart = version >= 1 && ! forApproval ? " v" + juce::String (version) : juce::String();
    const auto zipName = stemArchiveName (getTarget().trackTitle + versionPart + " stems");

    plan.timelineStartSamples = result.timelineStartSamples;

    // The bounce's own timeline goes into the plan only when complete; otherwise the plan keeps
    // its default.
    if (result.timelineComplete)
        plan.timeline = result.timeline;

    plan.samples = result.samples;
    plan.zipName = zipName;
    // The archive lands in the capture's take folder, which discarding and skipping stems later
    // delete as the zip's parent directory.
    plan.zipFile = LanecastLink::getTakeFolder (environment.folders, captureId).getChildFile (zipName + ".zip");
    return plan;
}
