#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A host transport that a test moves block by block. */
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (isPlaying);
        info.setTimeInSamples (timeInSamples);
        info.setTimeInSeconds ((double) timeInSamples / sampleRate);
        info.setBpm (bpm);
        info.setPpqPosition ((double) timeInSamples / sampleRate * bpm / 60.0);
        return info;
    }

    /** Moves the transport on by one block of the given length. */
    void advance (int numSamples) noexcept { timeInSamples += numSamples; }

    bool hasPosition = true;
    bool isPlaying = true;
    juce::int64 timeInSamples = 0;
    double sampleRate = 48000.0;
    double bpm = 120.0;
};
