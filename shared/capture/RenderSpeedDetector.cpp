#include "shared/capture/RenderSpeedDetector.h"

RenderSpeedDetector::Step RenderSpeedDetector::process (bool isPlaying, bool offline, int frames, double sampleRate,
                                                        double nowMs) noexcept
{
    Step step;

    // The next timed block finds the detector off and starts a new measurement from its own time.
    if (! isTimed (isPlaying, offline))
    {
        wasPlaying = isPlaying;
        state = off;
        return step;
    }

    if (state == off || ! wasPlaying || nowMs - previousBlockMs > maximumGapMs)
    {
        wasPlaying = true;
        state = measuring;
        measureStartMs = previousBlockMs = nowMs;
        samples = 0;
        step.restarted = true;
    }
    else
    {
        previousBlockMs = nowMs;
        wasPlaying = isPlaying;
    }

    if (state != measuring)
        return step;

    samples += frames;
    const auto audioMs = sampleRate > 0.0 ? (double) samples * 1000.0 / sampleRate : 0.0;
    const auto wallMs = nowMs - measureStartMs;

    if (audioMs >= decisionAudioMs)
        state = audioMs >= 2.0 * wallMs ? exportSpeed : realTime;
    else if (2.0 * wallMs > decisionAudioMs)
        state = realTime; // more wall time has passed than an export could take

    if (state != measuring)
    {
        step.verdictReached = true;
        step.speed = wallMs > 0.0 ? juce::jmin (speedCap, audioMs / wallMs) : speedCap;
    }

    return step;
}
