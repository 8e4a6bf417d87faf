#pragma once

#include <juce_core/juce_core.h>

/** Decides, from the audio a host renders and the wall clock, whether playback runs at least twice as
    fast as real time (an export). Audio thread only: it holds no shared state.
*/
class RenderSpeedDetector
{
public:
    enum State
    {
        off = 0,
        measuring = 1,
        exportSpeed = 2,
        realTime = 3
    };

    /** What one block changed. */
    struct Step
    {
        bool restarted = false;      // a new measurement began with this block
        bool verdictReached = false; // this block ended the measurement
        double speed = 0.0;          // audio time / wall time of the verdict, at most speedCap
    };

    RenderSpeedDetector() = default;

    /** nowMs, the high-resolution millisecond counter, matters only for a block that isTimed. */
    Step process (bool isPlaying, bool offline, int frames, double sampleRate, double nowMs) noexcept;

    /** Only a playing, online transport is measured: any other block stops the measurement without a time. */
    static bool isTimed (bool isPlaying, bool offline) noexcept { return isPlaying && ! offline; }

    State getState() const noexcept { return state; }

    /** True when an untimed block would change nothing: the detector is off, and the last block did not play. */
    bool isResting() const noexcept { return state == off && ! wasPlaying; }

    static constexpr double maximumGapMs = 250.0;
    static constexpr double decisionAudioMs = 2500.0;
    static constexpr double speedCap = 1000.0;

private:
    State state = off;
    bool wasPlaying = false;
    double measureStartMs = 0.0;
    double previousBlockMs = 0.0;
    juce::int64 samples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderSpeedDetector)
};
