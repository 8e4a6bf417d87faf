/*
 * Fills a HostTransport from a single getPosition call, leaving every field the host omits at its
 * default.
 */
#include "shared/capture/HostTransport.h"

HostTransport HostTransport::read (juce::AudioPlayHead* playHead)
{
    HostTransport transport;

    if (playHead == nullptr)
        return transport;

    if (const auto position = playHead->getPosition())
    {
        transport.isPlaying = position->getIsPlaying();
        // orFallback is handed the member's own default, so a missing time stays -1, a missing ppq
        // stays NaN and a missing tempo stays 0.
        transport.timeSeconds = position->getTimeInSeconds().orFallback (transport.timeSeconds);
        transport.timeSamples = position->getTimeInSamples().orFallback (transport.timeSamples);
        transport.ppq = position->getPpqPosition().orFallback (transport.ppq);
        transport.bpm = position->getBpm().orFallback (transport.bpm);
    }

    return transport;
}
