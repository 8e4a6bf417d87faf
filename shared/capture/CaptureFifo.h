#pragma once

#include "platform/WakeSignal.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** The lock-free FIFO between the audio thread, which copies each captured block into it, and the capture
    writer, which drains it into the file.

    The audio thread publishes its frames in batches, so the shared index that the writer reads on another
    core changes a few times per FIFO rather than with every block, and asks for the place of a block a few
    blocks ahead so that it is in the cache by the time the block is copied there. One thread writes, one
    reads; resize() only while neither does.
*/
class CaptureFifo final
{
public:
    CaptureFifo() = default;

    /** Message or writer thread, while neither side uses the FIFO: seconds of audio at the rate, for one or
        two channels. Keeps the storage when neither changes.
    */
    void resize (double sampleRate, double seconds, int channels);

    int getTotalSize() const noexcept { return fifo.getTotalSize(); }
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** Frames ready in the FIFO from which waking the writer is worth its cost. */
    int getWriterWakeFrames() const noexcept { return writerWakeFrames.load (std::memory_order_relaxed); }

    // Audio thread

    /** Whether a block of frames fits beside the frames held back for the next batch. */
    bool hasRoomFor (int frames) const noexcept { return fifo.getFreeSpace() - unpublishedFrames >= frames; }

    /** Waits, for a while, until the writer has made room for frames: woken as soon as it has read, never
        for longer than a millisecond at a time.
    */
    void waitForRoom (int frames) noexcept;

    /** Copies the block after the frames held back; false, copying nothing, when it does not fit. FIFO
        channel i takes input channel min (i, last). With magnitudes, the largest magnitude of each of the
        first used channels is measured while it is copied.
    */
    bool write (const juce::AudioBuffer<float>& buffer, int used, float* magnitudes) noexcept;

    /** Publishes the frames held back once they make a batch; true when it did. */
    bool publishFullBatch() noexcept;

    /** Publishes every frame held back. */
    void publish() noexcept;

    /** Asks for the place of the block a few blocks after the last one written. */
    void prefetchNextPlace() const noexcept;

    /** Forgets the frames held back, leaving the FIFO's contents to whoever resets it. */
    void forgetUnpublished() noexcept { unpublishedFrames = 0; }

    /** Empties the FIFO; only while the writer does not read it. */
    void reset() noexcept;

    // Writer thread

    /** Publishes frames that the audio thread wrote and held back, once it no longer writes to the FIFO. */
    void publishHeldBack (int frames) noexcept { fifo.finishedWrite (frames); }

    void prepareToRead (int frames, int& start1, int& size1, int& start2, int& size2) const noexcept
    {
        fifo.prepareToRead (frames, start1, size1, start2, size2);
    }

    void finishedRead (int frames) noexcept;

    const float* getChannel (int channel) const noexcept { return channels[(size_t) channel]; }

private:
    juce::AbstractFifo fifo { 1 };

    // Raised while the audio thread waits for room; the writer then wakes it after every read.
    std::atomic<bool> waitingForRoom { false };
    WakeSignal roomMade;

    // Both threads reach the samples through channels, which point into storage.
    juce::HeapBlock<float> storage;
    int storageChannels = 0;
    std::array<float*, 2> channels {};

    std::atomic<int> writerWakeFrames { 1 };
    std::atomic<int> publishFrames { 1 };

    // Audio thread only
    int unpublishedFrames = 0; // in the FIFO, not yet published to the writer
    int prefetchStart = 0;
    int prefetchFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureFifo)
};
