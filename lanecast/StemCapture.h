#pragma once

#include "platform/Environment.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/link/LanecastLinkTrackSide.h"

class LanecastProcessor;

/** Records a Lanecast processor's stem of each take the mix side runs, from the link file's header alone,
    and reports it in the processor's stem slot and in the stem's metadata file. Message thread only.
*/
class StemCapture
{
public:
    /** Steers the processor's engine through its link; both outlive this. */
    StemCapture (LanecastProcessor& processor, const Environment& environment);

    /** One tick: follows the mix side's take, aims and arms the engine, and publishes the capture. */
    void update();

private:
    /** The take whose slot file the engine was last aimed at, under which claim of which slot. */
    struct Aim
    {
        juce::int64 captureId = 0;
        int slotIndex = -1;
        juce::uint32 claimNumber = 0;
    };

    void withdrawFromLostSlot();
    void startManualTake (juce::int64 captureId);
    void cancelArming();
    void stopOrphanedExportCapture (bool mixAlive);
    void prepareNextCapture (const LanecastLink::TrackSide::Take& take, bool mixAlive);
    void publishCapture();
    void writeStemMetadata (const CaptureEngine::Result& result);
    void aimEngineAt (juce::int64 captureId);
    bool ownsAim() const noexcept;
    juce::File getAimedFile() const;

    LanecastProcessor& processor;
    LanecastLink::TrackSide& link;
    CaptureEngine& engine;
    const Environment& environment;

    juce::int64 capturedId = 0;
    juce::int64 preArmedId = 0;
    juce::int64 jsonWrittenId = 0;
    Aim aim;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemCapture)
};
