#include "shared/capture/Wav24Writer.h"

#include "shared/capture/Packed24Bit.h"

#include <cstring>

namespace
{
    // Frames converted per write to the stream: large writes, a block of under 100 kB for stereo.
    constexpr int blockFrames = 16384;

    // Sizes of the header's parts: RIFF and WAVE, a 28-byte ds64 (or JUNK of its size) and a 40-byte
    // extensible format (or a 16-byte one with JUNK making up the rest), the data chunk's header.
    constexpr int ds64Bytes = 28;
    constexpr int extensibleFormatBytes = 40;
    constexpr int plainFormatBytes = 16;
    constexpr juce::uint64 rf64Threshold = 0x100000000ull;

    // KSDATAFORMAT_SUBTYPE_PCM.
    constexpr juce::uint8 pcmSubFormatTail[] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
} // namespace

Wav24Writer::Wav24Writer (std::unique_ptr<juce::OutputStream> stream, double rate, int channels)
    : output (std::move (stream))
    , sampleRate (rate)
    , numChannels (channels)
    , bytesPerFrame (channels * Packed24Bit::bytesPerSample)
{
    block.malloc ((size_t) blockFrames * (size_t) bytesPerFrame + Packed24Bit::slackBytes);
    headerPosition = output->getPosition();
    writeHeader();
}

Wav24Writer::~Wav24Writer()
{
    writeHeader();
}

bool Wav24Writer::write (const float* const* channels, int frames, float& peak)
{
    for (int done = 0; done < frames;)
    {
        const auto count = juce::jmin (blockFrames, frames - done);
        const float* offsetChannels[2] = { channels[0] + done, numChannels > 1 ? channels[1] + done : nullptr };
        peak = juce::jmax (peak, Packed24Bit::pack (block.get(), offsetChannels, numChannels, count));

        if (! writeBlock (count))
            return false;

        done += count;
    }

    return true;
}

bool Wav24Writer::writeSilence (int frames)
{
    std::memset (block.get(), 0, (size_t) juce::jmin (blockFrames, frames) * (size_t) bytesPerFrame);

    for (int done = 0; done < frames;)
    {
        const auto count = juce::jmin (blockFrames, frames - done);

        if (! writeBlock (count))
            return false;

        done += count;
    }

    return true;
}

bool Wav24Writer::writeBlock (int frames)
{
    if (writeFailed)
        return false;

    const auto bytes = (size_t) frames * (size_t) bytesPerFrame;

    if (! output->write (block.get(), bytes))
    {
        // A header now leaves a usable file of what was written, should the disk just be full.
        writeHeader();
        writeFailed = true;
        return false;
    }

    framesWritten += (juce::uint64) frames;
    return true;
}

// The layout of JUCE's WAV writer for one or two channels and no metadata chunks.
void Wav24Writer::writeHeader()
{
    const auto audioDataSize = (juce::uint64) bytesPerFrame * framesWritten;

    if ((audioDataSize & 1) != 0) // the data chunk is padded to an even length
        output->writeByte (0);

    if (headerPosition != output->getPosition() && ! output->setPosition (headerPosition))
        return;

    const auto isRf64 = audioDataSize >= rf64Threshold;

    auto riffChunkSize =
        (juce::int64) (4 + 8 + extensibleFormatBytes + 8 + audioDataSize + (audioDataSize & 1) + (8 + ds64Bytes));
    riffChunkSize += (riffChunkSize & 1);

    if (isRf64)
    {
        writeChunkHeader ("RF64", -1);
        output->write ("WAVE", 4);
        writeChunkHeader ("ds64", ds64Bytes);
        output->writeInt64 (riffChunkSize);
        output->writeInt64 ((juce::int64) audioDataSize);
        output->writeRepeatedByte (0, 12);
        writeChunkHeader ("fmt ", extensibleFormatBytes);
        output->writeShort ((short) (juce::uint16) 0xfffe); // WAVE_FORMAT_EXTENSIBLE
    }
    else
    {
        // The JUNK chunk keeps the header the size of an RF64 one, so that either fits when it closes.
        const auto junkBytes = ds64Bytes + extensibleFormatBytes - plainFormatBytes;
        writeChunkHeader ("RIFF", (int) riffChunkSize);
        output->write ("WAVE", 4);
        writeChunkHeader ("JUNK", junkBytes);
        output->writeRepeatedByte (0, (size_t) junkBytes);
        writeChunkHeader ("fmt ", plainFormatBytes);
        output->writeShort (1); // WAVE_FORMAT_PCM
    }

    output->writeShort ((short) numChannels);
    output->writeInt ((int) sampleRate);
    output->writeInt ((int) ((double) bytesPerFrame * sampleRate));
    output->writeShort ((short) bytesPerFrame);
    output->writeShort ((short) bitsPerSample);

    if (isRf64)
    {
        output->writeShort (22); // the extension's size
        output->writeShort ((short) bitsPerSample);
        output->writeInt (0); // no channel mask for mono and stereo
        output->writeInt (1); // the PCM sub-format: 00000001-0000-0010-8000-00aa00389b71
        output->writeShort (0);
        output->writeShort (0x10);
        output->write (pcmSubFormatTail, sizeof (pcmSubFormatTail));
    }

    writeChunkHeader ("data", isRf64 ? -1 : (int) audioDataSize);
}

void Wav24Writer::writeChunkHeader (const char* name, int size)
{
    output->write (name, 4);
    output->writeInt (size);
}
