/*
 * Gathers the stems the link recorded for a capture and turns them into an upload plan for the
 * engine's bounce. getWaitStatus counts the current capture's slots still armed or recording and
 * says whether to keep waiting, for up to stemWaitMs after the capture ended. finishedSlots keeps
 * done slots with samples at the bounce's rate. collect pairs each kept slot with its wav and
 * complete timeline, and makePlan packages them with the bounce's timeline and a zip path.
 * offsetToAlign gives the bounce's offset to its stems once per capture number.
 */
#include "mixvane/core/TakeStems.h"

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
        // NaN never equals NaN, so a NaN rate never matches, and an infinite rate matches only the
        // same infinity.
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        // The min() bound covers two rates of zero or nearly zero, where the relative bound would
        // shrink to nothing.
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<double>::min() ||
               difference <= juce::jmax (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
    }

    std::vector<TimelinePoint> readStemTimelineFile (const juce::File& jsonFile)
    {
        if (! jsonFile.existsAsFile())
            return {};

        auto timelineComplete = false;
        auto timeline = readStemTimeline (readCaptureMetadata (jsonFile), timelineComplete);
        // An incomplete timeline is dropped whole, so a stem never carries a partial one.
        return timelineComplete ? timeline : std::vector<TimelinePoint>();
    }
} // namespace

TakeStems::TakeStems (const Environment& environmentToUse, const LanecastLink::MixSide& linkToRead)
    : environment (environmentToUse)
    , link (linkToRead)
{
}

StemWaitStatus TakeStems::getWaitStatus (juce::uint32 captureEndTime) const
{
    StemWaitStatus status;

    for (const auto& slot : link.listTakeSlots (link.currentCaptureId))
    {
        if (slot.status == linkSlotArmed || slot.status == linkSlotRecording)
            ++status.pending;
        else if (slot.status == linkSlotDone && slot.samples > 0)
            status.finishedNames.add (slot.stemName);
    }

    // Waiting holds only while some slot is pending and less than stemWaitMs has passed since
    // captureEndTime.
    status.waiting = status.pending > 0 &&
                     Clock::elapsedSince (captureEndTime, environment.clock.getMillisecondCounter()) < stemWaitMs;
    return status;
}

std::vector<LanecastLink::TakeSlot> TakeStems::finishedSlots (juce::int64 captureId, double sampleRate) const
{
    auto slots = link.listTakeSlots (captureId);

    std::erase_if (slots,
                   [sampleRate] (const LanecastLink::TakeSlot& slot)
                   {
                       // A slot is kept only if it is done, has samples, and was recorded at the
                       // bounce's sample rate.
                       return slot.status != linkSlotDone || slot.samples <= 0 ||
                              ! isSameSampleRate ((double) slot.sampleRate, sampleRate);
                   });

    return slots;
}

juce::int64 TakeStems::offsetToAlign (const CaptureEngine::Result& result)
{
    // Each capture number is aligned once: a repeat call returns 0, and so does a capture without
    // a complete timeline, which still uses its turn.
    if (result.captureNumber == alignedCaptureNumber)
        return 0;

    alignedCaptureNumber = result.captureNumber;

    if (! result.timelineComplete)
        return 0;

    std::vector<juce::int64> starts;

    for (const auto& slot : finishedSlots (link.currentCaptureId, result.sampleRate))
        starts.push_back (slot.timelineStartSamples);

    // A capture with no PPQ points passes NaN as its first PPQ.
    const auto firstPpq =
        result.timelinePpq.empty() ? std::numeric_limits<double>::quiet_NaN() : result.timelinePpq.front();
    return stemAlignmentOffset (result.timeline, firstPpq, result.bpm, result.sampleRate, starts);
}

std::vector<StemPlanEntry> TakeStems::collect (juce::int64 captureId, double sampleRate) const
{
    std::vector<StemPlanEntry> stems;

    for (const auto& slot : finishedSlots (captureId, sampleRate))
    {
        const auto wav = LanecastLink::getSlotFile (environment.folders, captureId, slot.slot);
        // Each stem's timeline is read from the JSON file beside its wav.
        const auto timeline = readStemTimelineFile (wav.withFileExtension ("json"));
        stems.push_back ({ wav, slot.stemName, slot.timelineStartSamples, timeline });
    }

    return stems;
}

std::optional<StemUploadPlan> TakeStems::makePlan (const CaptureEngine::Result& result, juce::int64 captureId,
                                                   std::vector<StemPlanEntry> stems, const juce::String& zipTitle) const
{
    // No finished stems means no plan.
    if (stems.empty())
        return std::nullopt;

    StemUploadPlan plan;
    plan.stems = std::move (stems);

    const auto zipName = stemArchiveName (zipTitle);

    plan.timelineStartSamples = result.timelineStartSamples;

    // The bounce's own timeline goes into the plan only when it is complete.
    if (result.timelineComplete)
        plan.timeline = result.timeline;

    plan.samples = result.samples;
    plan.zipName = zipName;
    // The zip is placed in the capture's take folder, named from the title.
    plan.zipFile = LanecastLink::getTakeFolder (environment.folders, captureId).getChildFile (zipName + ".zip");
    return plan;
}

std::optional<StemUploadPlan> TakeStems::planUpload (const CaptureEngine::Result& result, juce::int64 captureId,
                                                     const juce::String& zipTitle) const
{
    return makePlan (result, captureId, collect (captureId, result.sampleRate), zipTitle);
}
