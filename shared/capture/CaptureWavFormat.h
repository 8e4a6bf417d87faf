#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** What a WAV file must be before it is previewed, trimmed or packed as a stem.

    A capture file lies on disk between its writing and its use, and a corrupt header makes JUCE's readers
    and writers (and ours) allocate gigabytes for an absurd rate, overflow a buffer for hundreds of channels,
    loop for thousands, or cast a rate that no integer holds. So the header is checked first.
*/
struct CaptureWavFormat
{
    /** The rates that audio hardware and hosts run at. */
    static constexpr double minimumSampleRate = 8000.0;
    static constexpr double maximumSampleRate = 768000.0;

    /** More than any track carries; a stem keeps its first two. */
    static constexpr int maximumStemChannels = 64;

    /** A capture as the engine writes it: WAV, 24-bit integer PCM, one or two channels. */
    static bool isCapture (const juce::AudioFormatReader& reader);

    /** A stem that the stems archive converts: any of WAV's sample formats, up to maximumStemChannels. */
    static bool isStem (const juce::AudioFormatReader& reader);

    /** Opens a capture for reading, or gives null when the file is none. */
    static std::unique_ptr<juce::AudioFormatReader> openCapture (juce::AudioFormatManager& formats,
                                                                 const juce::File& file);

    /** Opens a stem for reading, or gives null when the file is none. */
    static std::unique_ptr<juce::AudioFormatReader> openStem (juce::AudioFormatManager& formats,
                                                              const juce::File& file);
};
