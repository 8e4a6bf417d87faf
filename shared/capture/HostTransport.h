#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The host's transport for one block, as the capture engine takes it: every value the host leaves out
    keeps the value that means "not given".
*/
struct HostTransport
{
    bool isPlaying = false;
    double timeSeconds = -1.0;
    juce::int64 timeSamples = std::numeric_limits<juce::int64>::min();
    double ppq = std::numeric_limits<double>::quiet_NaN();
    double bpm = 0.0;

    /** Audio thread: asks the play head once; without one, or without a position, all defaults. */
    static HostTransport read (juce::AudioPlayHead* playHead);
};
