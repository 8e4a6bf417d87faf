/*
 * Guards the track target with a lock, so every reader gets a whole copy.
 */
#include "mixvane/core/SharedTrackTarget.h"

TrackTarget SharedTrackTarget::get() const
{
    const juce::ScopedLock scopedLock (lock);
    return target;
}

void SharedTrackTarget::set (const TrackTarget& newTarget)
{
    const juce::ScopedLock scopedLock (lock);
    target = newTarget;
}
