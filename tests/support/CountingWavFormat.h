#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** JUCE's WAV format that counts the files handed to it, to show that a damaged header never reaches it. */
class CountingWavFormat : public juce::WavAudioFormat
{
public:
    explicit CountingWavFormat (int& openedToUse)
        : opened (openedToUse)
    {
    }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        ++opened;
        return juce::WavAudioFormat::createReaderFor (stream, deleteStreamIfOpeningFails);
    }

private:
    int& opened;
};
