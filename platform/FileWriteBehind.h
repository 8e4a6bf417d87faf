#pragma once

#include <juce_core/juce_core.h>

/** Hands a growing file's written bytes to the disk as they come, without waiting for them.

    A writer that only fills the page cache lets gigabytes pile up during a fast export; the system then
    writes them back in large batches, and a write into a file under such a batch can stall for hundreds
    of milliseconds while an export's audio thread waits for its FIFO. Started in small steps, the
    write-back keeps pace and the writes stay short. Where the system writes behind by itself, this
    does nothing. Writer thread only.
*/
class FileWriteBehind
{
public:
    FileWriteBehind();
    ~FileWriteBehind();

    /** Follows this file from its start; false when it cannot be opened (the writes then go on alone). */
    bool open (const juce::File& file);
    void close();

    /** Starts the write-back of everything up to this size that has not been started yet, once at least
        a step's worth has been written since the last start.
    */
    void written (juce::int64 bytes);

    static constexpr juce::int64 stepBytes = 4 << 20;

private:
    int descriptor = -1;
    juce::int64 started = 0;

    JUCE_DECLARE_NON_COPYABLE (FileWriteBehind)
};
