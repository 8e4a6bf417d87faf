#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

/** Known audio for recordings: every frame and channel differs from its neighbours by thousands of
    24-bit steps, so a recorded file compared within one step proves every sample is where it belongs.
*/
struct TestSignal
{
    /** One step of 24-bit PCM: the most JUCE's float-to-integer rounding may move a sample. */
    static constexpr float step24Bit = 1.0f / 8388608.0f;

    /** A different, repeatable value for every frame and channel, below full scale. */
    static float sampleAt (juce::int64 frame, int channel) noexcept
    {
        const auto step = (frame * 7919 + channel * 104729) % 16000001 - 8000000;
        return (float) step / 8388608.0f;
    }

    /** Fills a block whose first frame is the given frame of the signal. */
    static void fill (juce::AudioBuffer<float>& block, juce::int64 firstFrame)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (channel, i, sampleAt (firstFrame + i, channel));
    }

    /** Whether the audio is stereo and holds exactly numFrames frames of the signal from firstFrame on, each
        sample within one step; the signal's channels start at firstChannel, so that tracks differ.
    */
    static testing::AssertionResult matches (const juce::AudioBuffer<float>& audio, juce::int64 firstFrame,
                                             juce::int64 numFrames, int firstChannel = 0)
    {
        if (audio.getNumChannels() != 2 || audio.getNumSamples() != numFrames)
            return testing::AssertionFailure() << audio.getNumChannels() << " channels of " << audio.getNumSamples()
                                               << " frames instead of 2 of " << numFrames;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (std::abs (audio.getSample (channel, i) - sampleAt (firstFrame + i, channel + firstChannel)) >
                    step24Bit)
                    return testing::AssertionFailure()
                           << "frame " << i << ", channel " << channel << " holds " << audio.getSample (channel, i);

        return testing::AssertionSuccess();
    }

    /** Reads a whole WAV file; an empty buffer when it cannot be read. */
    static juce::AudioBuffer<float> readWav (const juce::File& file, int* bitsPerSample = nullptr,
                                             double* sampleRate = nullptr)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        if (bitsPerSample != nullptr)
            *bitsPerSample = (int) reader->bitsPerSample;

        if (sampleRate != nullptr)
            *sampleRate = reader->sampleRate;

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return audio;
    }
};
