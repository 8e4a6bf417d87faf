#include "mixvane/stems/StemWriteState.h"

StemWriteState::StemWriteState (juce::int64 bounceSamples, int stemCount, std::function<bool (double)> progressFunction)
    : samples (std::max (bounceSamples, juce::int64 { 0 }))
    , work ((double) std::max (samples, juce::int64 { 1 }) * (double) stemCount)
    , progress (std::move (progressFunction))
{
}

juce::MemoryBlock writeWavHeader24 (int channels, double sampleRate, juce::int64 dataBytes)
{
    if (dataBytes < 0 || dataBytes > maximumWavDataBytes)
        return {};

    const auto bytesPerFrame = (juce::uint32) channels * 3;
    const auto wholeHz = (juce::uint32) sampleRate;

    // RIFF/WAVE with a 16-byte PCM "fmt " chunk followed by the "data" chunk.
    juce::MemoryOutputStream header (stemWavHeaderBytes);
    header.write ("RIFF", 4);
    header.writeInt ((int) (juce::uint32) (dataBytes + 36));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1);
    header.writeShort ((short) channels);
    header.writeInt ((int) wholeHz);
    header.writeInt ((int) (wholeHz * bytesPerFrame));
    header.writeShort ((short) bytesPerFrame);
    header.writeShort (24);
    header.write ("data", 4);
    header.writeInt ((int) (juce::uint32) dataBytes);

    jassert (header.getDataSize() == stemWavHeaderBytes);
    return header.getMemoryBlock();
}

namespace
{
    void convertTo24Bits (int* samples, int count, bool floatingPoint) noexcept
    {
        if (floatingPoint)
        {
            for (int index = 0; index < count; ++index)
            {
                float value;
                std::memcpy (&value, samples + index, sizeof (value));
                samples[index] = juce::roundToInt (juce::jlimit (-1.0f, 1.0f, value) * 8388607.0f);
            }

            return;
        }

        // Integer readers deliver left-aligned 32-bit samples.
        for (int index = 0; index < count; ++index)
            samples[index] >>= 8;
    }
} // namespace

namespace
{
    // Frames of the block [offset, offset + frames) that some range of the stem fills.
    juce::int64 coveredFrames (const StemInput& input, juce::int64 offset, int frames) noexcept
    {
        juce::int64 covered = 0;

        for (const auto& range : input.ranges)
            covered += std::max<juce::int64> (0, std::min (range.destStart + range.length, offset + frames) - std::max (offset, range.destStart));

        return covered;
    }

    // A stem already in the written format: its bytes go out as they are, in large reads, silence where no
    // range reaches. Returns the bytes of the block.
    size_t copyRawBlock (juce::FileInputStream& file, const StemInput& input, juce::int64 offset, int frames, juce::uint8* output)
    {
        const auto frameBytes = (size_t) input.channels * 3;
        const auto blockBytes = (size_t) frames * frameBytes;

        if (coveredFrames (input, offset, frames) != frames)
            std::memset (output, 0, blockBytes);

        for (const auto& range : input.ranges)
        {
            const auto from = std::max (offset, range.destStart);
            const auto to = std::min (range.destStart + range.length, offset + frames);

            if (from >= to)
                continue;

            auto* destination = output + (size_t) (from - offset) * frameBytes;
            const auto wanted = (size_t) (to - from) * frameBytes;
            const auto position = input.rawDataOffset + (range.sourceStart + from - range.destStart) * (juce::int64) frameBytes;
            const auto got = file.setPosition (position) ? std::max (file.read (destination, (int) wanted), 0) : 0;

            // A file cut short reads as silence, as the reader would give it.
            if ((size_t) got < wanted)
                std::memset (destination + got, 0, wanted - (size_t) got);
        }

        return blockBytes;
    }
} // namespace

bool writeStemData (StemWriteState& state, StemInput& input, const std::function<void (const void*, size_t)>& sink)
{
    auto& reader = *input.reader;
    const auto header = writeWavHeader24 (input.channels, reader.sampleRate, input.dataBytes);

    if (header.getSize() != stemWavHeaderBytes)
        return false;

    sink (header.getData(), header.getSize());

    std::unique_ptr<juce::FileInputStream> raw;

    if (input.rawDataOffset >= 0)
        if (raw = std::make_unique<juce::FileInputStream> (input.file); ! raw->openedOk())
            raw.reset();

    const auto fileChannelsToRead = reader.numChannels >= 2 ? 2 : 1;
    int* const channelBuffers[] = { state.left.get(), state.right.get() };

    // Any other stem through its reader, sample by sample.
    const auto convertBlock = [&] (juce::int64 offset, int frames)
    {
        juce::zeromem (state.left.get(), (size_t) frames * sizeof (int));
        juce::zeromem (state.right.get(), (size_t) frames * sizeof (int));

        for (const auto& range : input.ranges)
        {
            const auto from = std::max (offset, range.destStart);
            const auto to = std::min (range.destStart + range.length, offset + frames);

            if (from >= to)
                continue;

            int* destination[] = { state.left + (from - offset), state.right + (from - offset) };
            reader.read (destination, fileChannelsToRead, range.sourceStart + from - range.destStart, (int) (to - from), false);
        }

        for (int channel = 0; channel < input.channels; ++channel)
            convertTo24Bits (channelBuffers[channel], frames, reader.usesFloatingPointData);

        // Interleaved frames, each sample's low three bytes, low byte first.
        auto* bytes = state.output.get();

        for (int frame = 0; frame < frames; ++frame)
        {
            for (int channel = 0; channel < input.channels; ++channel)
            {
                const auto sample = (juce::uint32) channelBuffers[channel][frame];
                *bytes++ = (juce::uint8) sample;
                *bytes++ = (juce::uint8) (sample >> 8);
                *bytes++ = (juce::uint8) (sample >> 16);
            }
        }

        return (size_t) (bytes - state.output.get());
    };

    for (juce::int64 offset = 0; offset < state.samples; offset += StemWriteState::blockFrames)
    {
        const auto frames = (int) std::min<juce::int64> (StemWriteState::blockFrames, state.samples - offset);
        const auto bytes = raw != nullptr ? copyRawBlock (*raw, input, offset, frames, state.output.get())
                                          : convertBlock (offset, frames);
        sink (state.output.get(), bytes);
        state.done += frames;

        if (state.progress && ! state.progress ((double) state.done / state.work))
            return false;
    }

    return true;
}
