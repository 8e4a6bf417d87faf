#include "mixvane/stems/StemWriteState.h"

#include "shared/capture/HostPositions.h"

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
    constexpr int rawPieceFrames = 16384;

    // The part of a range's overlap with a block that lies inside the stem file: the first file frame,
    // where it lands in the block and how many frames. Outside the file (before it, beyond it, or beyond
    // 64 bits) the range reads as silence, as the reader gives it.
    struct FileSpan
    {
        juce::int64 fileFrame = 0, blockFrame = 0, frames = 0;
    };

    FileSpan findFileSpan (const StemRange& range, const StemInput& input, juce::int64 offset, int frames) noexcept
    {
        const auto from = std::max (offset, range.destStart);
        const auto to = std::min (range.destStart + range.length, offset + frames);
        const auto source =
            from < to ? HostPositions::checkedAdd (range.sourceStart, from - range.destStart) : std::nullopt;

        if (! source || *source >= input.reader->lengthInSamples || *source <= -(to - from))
            return {};

        const auto skipped = std::max<juce::int64> (0, -*source);
        const auto last = std::min (*source + (to - from), input.reader->lengthInSamples);
        return { *source + skipped, from - offset + skipped, last - (*source + skipped) };
    }

    // A stem already in the written format: its bytes go out as they are, in large reads, and silence
    // wherever no range reaches into the file. Returns the bytes of the block.
    size_t copyRawBlock (juce::FileInputStream& file, const StemInput& input, juce::int64 offset, int frames,
                         juce::uint8* output)
    {
        const auto frameBytes = (size_t) input.channels * 3;
        const auto blockBytes = (size_t) frames * frameBytes;
        juce::int64 covered = 0;

        for (const auto& range : input.ranges)
            covered += findFileSpan (range, input, offset, frames).frames;

        if (covered != frames)
            std::memset (output, 0, blockBytes);

        for (const auto& range : input.ranges)
        {
            const auto span = findFileSpan (range, input, offset, frames);

            if (span.frames <= 0)
                continue;

            auto* destination = output + (size_t) span.blockFrame * frameBytes;
            const auto wanted = (size_t) span.frames * frameBytes;
            const auto position = input.rawDataOffset + span.fileFrame * (juce::int64) frameBytes;
            const auto got = file.setPosition (position) ? std::max (file.read (destination, (int) wanted), 0) : 0;

            // A file cut short reads as silence.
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

            // A range far beyond the stem file (its start lies beyond 64 bits) reads as the silence it is.
            const auto count = to - from;
            const auto source = HostPositions::checkedAdd (range.sourceStart, from - range.destStart);

            if (! source || *source >= reader.lengthInSamples || *source <= -count)
                continue;

            int* destination[] = { state.left + (from - offset), state.right + (from - offset) };
            reader.read (destination, fileChannelsToRead, *source, (int) count, false);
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

        if (raw == nullptr)
            sink (state.output.get(), convertBlock (offset, frames));

        // Copied bytes go in pieces small enough to stay in the processor's cache while they are read,
        // checksummed and written.
        for (int piece = 0; raw != nullptr && piece < frames; piece += rawPieceFrames)
        {
            const auto pieceFrames = std::min (rawPieceFrames, frames - piece);
            sink (state.output.get(), copyRawBlock (*raw, input, offset + piece, pieceFrames, state.output.get()));
        }

        state.done += frames;

        if (state.progress && ! state.progress ((double) state.done / state.work))
            return false;
    }

    return true;
}
