#pragma once

#include "shared/capture/CaptureEngine.h"
#include "shared/link/LanecastLinkMixSide.h"

#include <vector>

/** How much audio a take lost while it was recorded, bounce and stems alike: a full FIFO that its wait
    could not empty drops blocks, and the user must know before the take goes anywhere.
*/
class LostAudio
{
public:
    /** "1.2 s of the bounce, 40 ms of the stem Drums": every capture of the take that lost audio, the
        bounce first; empty when none did. Only finished stems count.
    */
    static juce::String describe (const CaptureEngine::Result& bounce,
                                  const std::vector<LanecastLink::TakeSlot>& stems);

    /** A length of lost audio: seconds with one decimal, or whole milliseconds (at least 1) below 0.1 s. */
    static juce::String formatAmount (juce::int64 frames, double sampleRate);
};
