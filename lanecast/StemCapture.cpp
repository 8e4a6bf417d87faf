#include "lanecast/StemCapture.h"

#include "lanecast/LanecastProcessor.h"
#include "shared/capture/CaptureMetadata.h"
#include "shared/link/LanecastLink.h"

namespace
{
    constexpr juce::uint32 orphanedExportTimeoutMs = 10000;

    juce::int32 getSlotStatus (int effectiveState) noexcept
    {
        switch (effectiveState)
        {
            case CaptureEngine::armed:
                return linkSlotArmed;
            case CaptureEngine::capturing:
            case CaptureEngine::stopping:
                return linkSlotRecording;
            case CaptureEngine::finished:
                return linkSlotDone;
            case CaptureEngine::failed:
                return linkSlotFailed;
            default:
                return linkSlotNone;
        }
    }
} // namespace

StemCapture::StemCapture (LanecastProcessor& processorToUse, const Environment& environmentToUse)
    : processor (processorToUse)
    , link (processorToUse.link)
    , engine (processorToUse.engine)
    , environment (environmentToUse)
{
}

void StemCapture::update()
{
    const auto take = link.readTake();
    const auto mixAlive = link.isMixAlive();

    withdrawFromLostSlot();

    if (! mixAlive && take.takeState == linkTakeRecording)
    {
        // A silent mix side cancels an arming but never cuts a recording short.
        cancelArming();
    }
    else if (take.takeState == linkTakeRecording)
    {
        if (take.captureId != capturedId && link.getSlotIndex() >= 0)
            startManualTake (take.captureId);
    }
    else if (take.takeState == linkTakeIdle)
    {
        cancelArming();
    }
    else if (take.takeState == linkTakeEnded)
    {
        engine.requestStop();
    }

    // The host calls the plug-ins of its process one after the other: while this stem waits for its writer,
    // the mix side's blocks wait too, and must not be taken for a host that stopped.
    if (engine.isWaitingForRoom())
        link.publishRoomWait();

    stopOrphanedExportCapture (mixAlive);
    prepareNextCapture (take, mixAlive);
    publishCapture();
}

// After a stall another instance may own our old slot and record into its files: ours stop at once.
void StemCapture::withdrawFromLostSlot()
{
    if (aim.captureId == 0 || ownsAim())
        return;

    engine.setAutoArm (false);
    engine.requestStop();
    preArmedId = 0;
}

void StemCapture::startManualTake (juce::int64 captureId)
{
    capturedId = captureId;
    preArmedId = 0;

    const auto state = processor.getEffectiveState();

    // An excluded stem takes the id but records nothing; so does a slot whose silent previous owner may
    // still be writing this take's file.
    if (! processor.included.load() || state == CaptureEngine::capturing || state == CaptureEngine::stopping ||
        link.mayBeWrittenByPreviousOwner (captureId))
        return;

    engine.acknowledgeResult (false);
    aimEngineAt (captureId);
    engine.arm();
}

void StemCapture::cancelArming()
{
    engine.disarm();
}

void StemCapture::stopOrphanedExportCapture (bool mixAlive)
{
    if (mixAlive || engine.getState() != CaptureEngine::capturing || engine.isTentative() ||
        ! engine.isCaptureOffline())
        return;

    if (Clock::elapsedSince (engine.getLastCallbackMs(), environment.clock.getMillisecondCounter()) >
        orphanedExportTimeoutMs)
        engine.requestStop();
}

void StemCapture::prepareNextCapture (const LanecastLink::TrackSide::Take& take, bool mixAlive)
{
    const auto next = mixAlive ? take.nextCaptureId : 0;

    if (next == 0 || ! processor.included.load() || link.getSlotIndex() < 0 || link.mayBeWrittenByPreviousOwner (next))
    {
        engine.setAutoArm (false);
        return;
    }

    const auto state = processor.getEffectiveState();
    const auto busy =
        state == CaptureEngine::armed || state == CaptureEngine::capturing || state == CaptureEngine::stopping;
    const auto adopted = capturedId != 0 && capturedId == take.captureId;
    auto shouldAutoArm = false;

    if (next == preArmedId)
    {
        shouldAutoArm = ! adopted;
    }
    else if (! busy && ! adopted)
    {
        engine.acknowledgeResult (false);
        aimEngineAt (next);
        preArmedId = next;
        shouldAutoArm = true;
    }

    engine.setAutoArm (shouldAutoArm);

    // A capture that export detection started is the announced take, before the mix side names it in
    // the header. The state is read afresh: one just reset to idle has recorded nothing of this id.
    if (engine.wasStartedByExport() && next == preArmedId && next != capturedId &&
        processor.getEffectiveState() != CaptureEngine::idle)
        capturedId = next;
}

void StemCapture::publishCapture()
{
    if (capturedId == 0)
        return;

    // The engine reports on this take only while it is aimed at the take's file in the slot we own;
    // anything else it holds is another take's, or a file another instance may have written.
    const auto result = engine.getResult();
    juce::int32 status = linkSlotNone;

    if (aim.captureId == capturedId && ownsAim())
        status = getSlotStatus (processor.getEffectiveState());

    if (status == linkSlotDone && result.file != getAimedFile())
        status = linkSlotNone;

    // Written before the slot first shows done, so the mix side always finds the file beside the WAV.
    if (status == linkSlotDone && jsonWrittenId != capturedId)
    {
        jsonWrittenId = capturedId;
        writeStemMetadata (result);
    }

    const auto done = status == linkSlotDone;
    link.publishCapture (
        capturedId, status, done ? result.timelineStartSamples : std::numeric_limits<juce::int64>::min(),
        done ? result.samples : 0, (juce::int32) processor.getSampleRate(), done ? result.droppedSamples : 0);
}

void StemCapture::writeStemMetadata (const CaptureEngine::Result& result)
{
    auto json = result.toJson();

    if (auto* object = json.getDynamicObject())
    {
        object->setProperty ("plugin", "Velmora Lanecast");
        object->setProperty ("stemName", processor.getStemName());
        object->setProperty ("trackName", processor.getTrackName());
        object->setProperty ("slot", aim.slotIndex);
        object->setProperty ("blockSize", processor.getBlockSize());
        object->setProperty ("hostLatencySamples", processor.getLatencySamples());
    }

    // Not retried: the slot reports the WAV either way, and the mix side reads what is there.
    writeCaptureMetadata (json, getAimedFile().withFileExtension ("json"));
}

void StemCapture::aimEngineAt (juce::int64 captureId)
{
    aim = { captureId, link.getSlotIndex(), link.getClaimNumber() };
    engine.setTargetFile (getAimedFile());
}

bool StemCapture::ownsAim() const noexcept
{
    return aim.slotIndex >= 0 && aim.slotIndex == link.getSlotIndex() && aim.claimNumber == link.getClaimNumber();
}

juce::File StemCapture::getAimedFile() const
{
    return LanecastLink::getSlotFile (environment.folders, aim.captureId, aim.slotIndex);
}
