#pragma once

#include "mixvane/service/TrackTarget.h"

/** The one record of the track that an instance's versions go to, shared by its processor, its controller
    and its editor, so that a track created by an upload is where the next version goes. Any thread reads
    a copy; the processor alone writes it.
*/
class SharedTrackTarget
{
public:
    SharedTrackTarget() = default;

    TrackTarget get() const;
    void set (const TrackTarget& newTarget);

private:
    TrackTarget target;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedTrackTarget)
};
