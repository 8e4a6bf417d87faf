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

bool writeStemData (StemWriteState& state, StemInput& input, const std::function<void (const void*, size_t)>& sink)
{
    auto& reader = *input.reader;
    const auto header = writeWavHeader24 (input.channels, reader.sampleRate, input.dataBytes);

    if (header.getSize() != stemWavHeaderBytes)
        return false;

    sink (header.getData(), header.getSize());

    const auto fileChannelsToRead = reader.numChannels >= 2 ? 2 : 1;
    int* const channelBuffers[] = { state.left.get(), state.right.get() };

    for (juce::int64 offset = 0; offset < state.samples; offset += StemWriteState::blockFrames)
    {
        const auto frames = (int) std::min<juce::int64> (StemWriteState::blockFrames, state.samples - offset);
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

        sink (state.output.get(), (size_t) (bytes - state.output.get()));
        state.done += frames;

        if (state.progress && ! state.progress ((double) state.done / state.work))
            return false;
    }

    return true;
}
