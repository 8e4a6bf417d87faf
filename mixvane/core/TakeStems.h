#pragma once

#include "mixvane/core/StemWaitStatus.h"
#include "mixvane/stems/StemUploadPlan.h"
#include "platform/Environment.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/link/LanecastLinkMixSide.h"

#include <optional>
#include <vector>

/** The stems that the per-track instances recorded for a take, as the link names them: whether a send
    still waits for them, where the bounce starts against them and the plan that uploads them with it.
    Reads the link and the take folders; message thread only.
*/
class TakeStems
{
public:
    TakeStems (const Environment& environment, const LanecastLink::MixSide& link);

    static constexpr juce::uint32 stemWaitMs = 10000;

    /** The stems of the link's current take; they are waited for until stemWaitMs after captureEndTime. */
    StemWaitStatus getWaitStatus (juce::uint32 captureEndTime) const;

    /** The samples the bounce of this result starts before its stems, to be trimmed; 0 when there is nothing
        to trim. Worked out once for each capture, however often it is asked.
    */
    juce::int64 offsetToAlign (const CaptureEngine::Result& result);

    /** The take's finished stems at the bounce's sample rate. Read while the take's slots still name it:
        the per-track instances reuse their slots for the next take.
    */
    std::vector<StemPlanEntry> collect (juce::int64 captureId, double sampleRate) const;

    /** The upload of these stems with the result's bounce, as an archive called zipTitle in the take's
        folder; nothing without stems.
    */
    std::optional<StemUploadPlan> makePlan (const CaptureEngine::Result& result, juce::int64 captureId,
                                            std::vector<StemPlanEntry> stems, const juce::String& zipTitle) const;

    /** The plan of the take's finished stems as they are now. */
    std::optional<StemUploadPlan> planUpload (const CaptureEngine::Result& result, juce::int64 captureId,
                                              const juce::String& zipTitle) const;

private:
    std::vector<LanecastLink::TakeSlot> finishedSlots (juce::int64 captureId, double sampleRate) const;

    const Environment& environment;
    const LanecastLink::MixSide& link;
    int alignedCaptureNumber = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeStems)
};
