#include "shared/capture/CaptureFifo.h"

#include "shared/capture/BlockPeaks.h"

#include <utility>

namespace
{
    constexpr int waitForRoomAttempts = 2000; // each of at most 1 ms

    // The writer looks at the FIFO by itself while a capture runs, often enough during a fast render that
    // it rarely lets half of it fill; only then does the audio thread pay for waking it.
    constexpr int writerWakeDivisor = 2;

    // The audio thread publishes its frames to the writer in batches of this many (at most an eighth of
    // the FIFO): the FIFO's shared index, which the writer reads on another core, then changes a few
    // times per FIFO instead of with every block.
    constexpr int publishBatchFrames = 4096;
    constexpr int publishBatchDivisor = 8;

    // Floats in one cache line: where each FIFO channel begins.
    constexpr int lineFloats = 64 / (int) sizeof (float);

    // How far ahead the audio thread asks for its next place in the FIFO, in blocks.
    constexpr int prefetchBlocksAhead = 2;
} // namespace

void CaptureFifo::resize (double sampleRate, double seconds, int newChannels)
{
    const auto size = (int) juce::jlimit (1.0, (double) std::numeric_limits<int>::max() / 4.0, sampleRate * seconds);

    // Each channel starts on a cache line and spans whole lines: the block copies into the FIFO then never
    // split a store across two lines.
    const auto stride = (size + lineFloats - 1) / lineFloats * lineFloats;

    if (size == fifo.getTotalSize() && newChannels == storageChannels)
        return;

    const auto floats = (size_t) newChannels * (size_t) stride + lineFloats;
    storage.malloc (floats);
    storageChannels = newChannels;

    // Touch every page now, so the audio thread never takes a page fault on its first pass.
    juce::FloatVectorOperations::clear (storage.get(), (int) floats);

    auto* const firstChannel = juce::snapPointerToAlignment (storage.get(), lineFloats * sizeof (float));
    channels.fill (nullptr);

    for (int channel = 0; channel < newChannels; ++channel)
        channels[(size_t) channel] = firstChannel + (size_t) channel * (size_t) stride;

    fifo.setTotalSize (size);
    writerWakeFrames.store (juce::jmax (1, size / writerWakeDivisor));
    publishFrames.store (juce::jlimit (1, publishBatchFrames, size / publishBatchDivisor));
}

void CaptureFifo::waitForRoom (int frames) noexcept
{
    // A whole millisecond's sleep kept the render waiting long after the writer had made room. The flag is
    // raised before the room is looked at, and the writer reads it after the index moved: either this sees
    // the room or the writer sees the flag, and a signal given before the wait ends it at once.
    waitingForRoom.store (true);

    for (int attempt = 0; attempt < waitForRoomAttempts && fifo.getFreeSpace() < frames; ++attempt)
        roomMade.wait (1);

    waitingForRoom.store (false, std::memory_order_relaxed);
}

void CaptureFifo::finishedRead (int frames) noexcept
{
    fifo.finishedRead (frames);

    if (waitingForRoom.load())
        roomMade.signal();
}

bool CaptureFifo::write (const juce::AudioBuffer<float>& buffer, int used, float* magnitudes) noexcept
{
    const auto frames = buffer.getNumSamples();
    int start1, size1, start2, size2;
    fifo.prepareToWrite (unpublishedFrames + frames, start1, size1, start2, size2);

    if (size1 + size2 < unpublishedFrames + frames)
        return false;

    // The block goes after the frames held back: skip them in the FIFO's one or two regions.
    if (unpublishedFrames < size1)
    {
        start1 += unpublishedFrames;
        size1 = juce::jmin (size1 - unpublishedFrames, frames);
        size2 = frames - size1;
    }
    else
    {
        start1 = start2 + (unpublishedFrames - size1);
        size1 = frames;
        size2 = 0;
    }

    const auto inputChannels = buffer.getNumChannels();
    const auto silent = buffer.hasBeenCleared();

    for (int channel = 0; channel < storageChannels; ++channel)
    {
        const auto* source = buffer.getReadPointer (juce::jmin (channel, inputChannels - 1));
        auto* destination = channels[(size_t) channel];

        if (silent)
        {
            juce::FloatVectorOperations::clear (destination + start1, size1);
            juce::FloatVectorOperations::clear (destination + start2, size2);
        }
        else if (magnitudes != nullptr && channel < used)
        {
            const auto first = BlockPeaks::copyAndFindMagnitude (destination + start1, source, size1);
            const auto second = BlockPeaks::copyAndFindMagnitude (destination + start2, source + size1, size2);
            magnitudes[channel] = juce::jmax (first, second);
        }
        else
        {
            juce::FloatVectorOperations::copy (destination + start1, source, size1);
            juce::FloatVectorOperations::copy (destination + start2, source + size1, size2);
        }
    }

    unpublishedFrames += frames;
    prefetchStart = start1 + frames + (prefetchBlocksAhead - 1) * frames;
    prefetchFrames = frames;
    return true;
}

bool CaptureFifo::publishFullBatch() noexcept
{
    if (unpublishedFrames < publishFrames.load (std::memory_order_relaxed))
        return false;

    publish();
    return true;
}

void CaptureFifo::publish() noexcept
{
    if (unpublishedFrames > 0)
        fifo.finishedWrite (std::exchange (unpublishedFrames, 0));
}

void CaptureFifo::prefetchNextPlace() const noexcept
{
    // The FIFO is seconds long, and the place where a block goes was last touched a whole FIFO ago: asked
    // for a few blocks early, it is in the cache by the time that block is copied there.
    const auto total = fifo.getTotalSize();
    auto position = prefetchStart % total;

    for (int frame = 0; frame < prefetchFrames; frame += lineFloats)
    {
        for (int channel = 0; channel < storageChannels; ++channel)
            __builtin_prefetch (channels[(size_t) channel] + position, 1, 3);

        position += lineFloats;

        if (position >= total)
            position -= total;
    }
}

void CaptureFifo::reset() noexcept
{
    fifo.reset();
    unpublishedFrames = 0;
}
