/*
 * Decides whether a WAV file on disk may be opened as a capture or as a stem. openCapture and
 * openStem both go through openChecked, which first walks the raw header with a channel ceiling,
 * then asks the format manager for a reader, then applies isCapture or isStem. Both of those share
 * isWavAtAHardwareRate, and failing any of the three steps gives null.
 */
#include "shared/capture/CaptureWavFormat.h"

#include "shared/capture/WavHeaderWalk.h"

namespace
{
    /** Opens a WAV file whose header names at most mostChannels, if the reader passes isWanted. */
    std::unique_ptr<juce::AudioFormatReader> openChecked (juce::AudioFormatManager& formats, const juce::File& file,
                                                          int mostChannels,
                                                          bool (*isWanted) (const juce::AudioFormatReader&))
    {
        {
            // The header stream lives in its own scope, so it is closed before the format manager
            // opens the same file again.
            juce::FileInputStream header (file);

            if (! header.openedOk() || ! WavHeaderWalk::isReadable (header, mostChannels))
                return {};
        }

        // Reached only once the raw header walk has passed, so JUCE's reader never sees a header
        // with more than mostChannels.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr || ! isWanted (*reader))
            return {};

        return reader;
    }

    bool isWavAtAHardwareRate (const juce::AudioFormatReader& reader)
    {
        // Comparing with a fresh WavAudioFormat's name refuses a reader that another registered
        // format made for the file; the rate must lie within 8000 to 768000 Hz and the length must
        // not be negative.
        return reader.getFormatName() == juce::WavAudioFormat().getFormatName() &&
               reader.sampleRate >= CaptureWavFormat::minimumSampleRate &&
               reader.sampleRate <= CaptureWavFormat::maximumSampleRate && reader.lengthInSamples >= 0;
    }
} // namespace

bool CaptureWavFormat::isCapture (const juce::AudioFormatReader& reader)
{
    return isWavAtAHardwareRate (reader) && (reader.numChannels == 1 || reader.numChannels == 2) &&
           reader.bitsPerSample == 24 && ! reader.usesFloatingPointData;
}

bool CaptureWavFormat::isStem (const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    // Floating-point data passes only at 32 bits and integer data at 8, 16, 24 or 32, so a header
    // claiming 24-bit float is refused.
    const auto knownBits =
        reader.usesFloatingPointData ? bits == 32 : bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return isWavAtAHardwareRate (reader) && reader.numChannels >= 1 &&
           reader.numChannels <= (unsigned int) maximumStemChannels && knownBits;
}

std::unique_ptr<juce::AudioFormatReader> CaptureWavFormat::openCapture (juce::AudioFormatManager& formats,
                                                                        const juce::File& file)
{
    // The ceiling of 2 matches isCapture's one or two channels.
    return openChecked (formats, file, 2, isCapture);
}

std::unique_ptr<juce::AudioFormatReader> CaptureWavFormat::openStem (juce::AudioFormatManager& formats,
                                                                     const juce::File& file)
{
    return openChecked (formats, file, maximumStemChannels, isStem);
}
