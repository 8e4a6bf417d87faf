#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Hands a growing file's written bytes to the disk as they come, without waiting for them.

    A writer that only fills the page cache lets gigabytes pile up during a fast export; once they pass the
    system's own threshold it writes them back in large batches, and a write into a file under such a batch
    can stall for hundreds of milliseconds while an export's audio thread waits for its FIFO. Started in
    small steps from there on, the write-back keeps pace and the writes stay short. Below that, the disk is
    left alone: its work during a render (interrupts, the system's write-back threads) takes the render
    thread's core, and an export that fits in the cache has no need of it yet. A start itself waits whenever
    the disk's queue is full, so the starts are made by one thread of their own for every file of the
    module, and the writer only notes how far its file has grown. Where the system writes behind by itself,
    this does nothing. Writer thread only.
*/
class FileWriteBehind
{
public:
    /** Starts the disk's write of the bytes from `from` up to `to` of an open file; may wait for the disk. */
    using Start = std::function<void (int descriptor, juce::int64 from, juce::int64 to)>;

    /** Whether the system holds so much file data not yet on its way to the disk that ours should go now. */
    using CacheFilling = std::function<bool()>;

    FileWriteBehind();

    /** With a start and a measure of the cache of the caller's own in place of the system's. */
    FileWriteBehind (Start startToUse, CacheFilling cacheFillingToUse);

    ~FileWriteBehind();

    /** Follows this file from its start; false when it cannot be opened (the writes then go on alone). */
    bool open (const juce::File& file);

    /** Stops following the file; a start already asked for still runs, on a descriptor of its own. */
    void close();

    /** Once a step's worth has been written since it last looked, and the cache is filling: asks for the
        write-back of everything up to this size that has not been started yet. Never waits for the disk.
    */
    void written (juce::int64 bytes);

    static constexpr juce::int64 stepBytes = 4 << 20;

private:
    struct Pending;
    class StartingThread;

    Start start;
    CacheFilling cacheFilling;
    std::shared_ptr<Pending> pending;
    juce::int64 lookedAt = 0;

    JUCE_DECLARE_NON_COPYABLE (FileWriteBehind)
};
