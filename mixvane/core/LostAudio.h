#pragma once

#include "shared/capture/CaptureEngine.h"
#include "shared/link/LanecastLinkMixSide.h"

#include <vector>

/** How much audio a take lost while it was recorded, bounce and stems alike: a full FIFO that its wait
    could not empty drops blocks, a stem whose track could not record it, or one still recording when the
    wait for the stems ended, is missing; the user must know before the take goes anywhere.
*/
class LostAudio
{
public:
    /** "1.2 s of the bounce, 40 ms of the stem Drums, the stem Bass couldn't be written to disk": every
        capture of the take that lost audio, the bounce first; empty when none did. Asked once the wait for
        the stems is over, so a stem still recording then is left out.
    */
    static juce::String describe (const CaptureEngine::Result& bounce,
                                  const std::vector<LanecastLink::TakeSlot>& stems);

    /** The names of the take's stems that its bounce goes without; asked once the wait for the stems is over. */
    static juce::StringArray nameMissingStems (const std::vector<LanecastLink::TakeSlot>& stems);

    /** A length of lost audio: seconds with one decimal, or whole milliseconds (at least 1) below 0.1 s. */
    static juce::String formatAmount (juce::int64 frames, double sampleRate);
};
