#include "shared/capture/CaptureWavFormat.h"

namespace
{
    int chunkName (const char* name)
    {
        return (int) juce::ByteOrder::littleEndianInt (name);
    }

    /** Walks the chunks of a RIFF or RF64 WAVE file as JUCE's WAV reader does and tells whether every
        format chunk in it names from one to mostChannels channels. JUCE builds a channel layout from a
        format chunk before any check of ours can see the reader, and a layout of more than 128 channels is
        undefined behaviour there, so the channels are read from the header first.
    */
    bool namesChannelCountsUpTo (juce::InputStream& input, int mostChannels)
    {
        const auto firstChunk = input.readInt();
        const auto isRf64 = firstChunk == chunkName ("RF64");

        if (! isRf64 && firstChunk != chunkName ("RIFF"))
            return false;

        const auto riffLength = (juce::uint64) (juce::uint32) input.readInt();
        const auto startOfRiff = (juce::uint64) input.getPosition();
        auto end = riffLength + startOfRiff;
        juce::int64 dataLength = 0;

        if (input.readInt() != chunkName ("WAVE"))
            return false;

        if (isRf64)
        {
            if (input.readInt() != chunkName ("ds64"))
                return false;

            const auto length = (juce::uint32) input.readInt();
            const auto chunkEnd = input.getPosition() + length + (length & 1);
            end = (juce::uint64) input.readInt64() + startOfRiff;
            dataLength = input.readInt64();
            input.setPosition (chunkEnd);
        }

        auto formats = 0;

        while ((juce::uint64) input.getPosition() < end && ! input.isExhausted())
        {
            const auto type = input.readInt();
            const auto length = (juce::uint32) input.readInt();
            auto chunkEnd = input.getPosition() + length + (length & 1);

            if (type == chunkName ("fmt "))
            {
                input.skipNextBytes (2);
                const auto channels = (juce::uint16) input.readShort();

                if (channels < 1 || channels > mostChannels)
                    return false;

                ++formats;
            }
            else if (type == chunkName ("data") && isRf64 && dataLength > 0)
            {
                chunkEnd = input.getPosition() + dataLength + (dataLength & 1);
            }

            // Every chunk moves the walk on by at least its header. JUCE stops early at some damaged
            // chunks; walking on sees those it reads and perhaps more, which only refuses more.
            input.setPosition (chunkEnd);
        }

        return formats > 0;
    }

    /** Opens a WAV file whose header names at most mostChannels, if the reader passes isWanted. */
    std::unique_ptr<juce::AudioFormatReader> openChecked (juce::AudioFormatManager& formats, const juce::File& file,
                                                          int mostChannels,
                                                          bool (*isWanted) (const juce::AudioFormatReader&))
    {
        {
            juce::FileInputStream header (file);

            if (! header.openedOk() || ! namesChannelCountsUpTo (header, mostChannels))
                return {};
        }

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr || ! isWanted (*reader))
            return {};

        return reader;
    }

    bool isWavAtAHardwareRate (const juce::AudioFormatReader& reader)
    {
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
    const auto knownBits =
        reader.usesFloatingPointData ? bits == 32 : bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return isWavAtAHardwareRate (reader) && reader.numChannels >= 1 &&
           reader.numChannels <= (unsigned int) maximumStemChannels && knownBits;
}

std::unique_ptr<juce::AudioFormatReader> CaptureWavFormat::openCapture (juce::AudioFormatManager& formats,
                                                                        const juce::File& file)
{
    return openChecked (formats, file, 2, isCapture);
}

std::unique_ptr<juce::AudioFormatReader> CaptureWavFormat::openStem (juce::AudioFormatManager& formats,
                                                                     const juce::File& file)
{
    return openChecked (formats, file, maximumStemChannels, isStem);
}
