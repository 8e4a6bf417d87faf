#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Hands a growing file's written bytes to the disk as they come, without waiting for them.

    A writer that only fills the page cache lets gigabytes pile up during a fast export; the system then
    writes them back in large batches, and a write into a file under such a batch can stall for hundreds
    of milliseconds while an export's audio thread waits for its FIFO. Started in steps, the write-back
    keeps pace and the writes stay short. A start waits whenever the disk's queue is full, holding the
    pages it starts: the starts are made by one thread of their own for every file of the module, a step
    behind each writer, so that a writer only notes how far its file has grown and never meets a page
    that a start holds. Where the system writes behind by itself, this does nothing. Writer thread only.
*/
class FileWriteBehind
{
public:
    /** Starts the disk's write of the bytes from `from` up to `to` of an open file; may wait for the disk. */
    using Start = std::function<void (int descriptor, juce::int64 from, juce::int64 to)>;

    FileWriteBehind();

    /** With a start of the caller's own in place of the system's. */
    explicit FileWriteBehind (Start startToUse);

    ~FileWriteBehind();

    /** Follows this file from its start; false when it cannot be opened (the writes then go on alone). */
    bool open (const juce::File& file);

    /** Stops following the file; a start already asked for still runs, on a descriptor of its own. */
    void close();

    /** Asks for the write-back of the file up to the last step's boundary at least a step below this size,
        once that boundary has moved on. Never waits for the disk.
    */
    void written (juce::int64 bytes);

    static constexpr juce::int64 stepBytes = 4 << 20;

private:
    struct Pending;
    class StartingThread;

    Start start;
    std::shared_ptr<Pending> pending;

    JUCE_DECLARE_NON_COPYABLE (FileWriteBehind)
};
