#pragma once

#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"

/** Writes a stem slot as a live Lanecast instance publishes its stem, for tests on the mix side. */
inline void publishStemSlot (LinkSlot& slot, juce::int64 ownerId, juce::int64 heartbeatMs, juce::int64 captureId,
                             const juce::String& name, int status, juce::int64 samples, int sampleRate,
                             juce::int64 timelineStartSamples = 0, juce::uint32 droppedSamples = 0)
{
    LinkAtomic::store (slot.ownerId, ownerId);
    LinkAtomic::store (slot.heartbeatMs, heartbeatMs);
    LanecastLink::writeText (slot.stemName, name);
    LinkAtomic::store (slot.captureId, captureId);
    LinkAtomic::store (slot.status, (juce::int32) status);
    LinkAtomic::store (slot.samples, samples);
    LinkAtomic::store (slot.sampleRate, (juce::int32) sampleRate);
    LinkAtomic::store (slot.timelineStartSamples, timelineStartSamples);
    LinkAtomic::store (slot.droppedSamples, droppedSamples);
}
