#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Writes a ZIP archive of stored (uncompressed) entries in one pass.

    Each entry's size is known before its data, so the only seek is the CRC written back into the
    local header once the entry is complete. Sizes and offsets must stay within 32 bits. A failed write
    shows when the archive is finished.
*/
class StemArchiveWriter
{
public:
    /** Opens the file for writing; nullptr when it cannot be opened. Every entry carries the DOS time of now. */
    static std::unique_ptr<StemArchiveWriter> open (const juce::File& zipFile, juce::Time now);

    StemArchiveWriter (std::unique_ptr<juce::FileOutputStream> openedStream, juce::Time now);

    void beginEntry (const juce::String& name, juce::uint32 size);
    void writeEntryData (const void* data, size_t numBytes);
    void endEntry();

    /** Writes the central directory and the end record; true when every write of the archive succeeded. */
    bool finish();

private:
    struct Entry
    {
        juce::String name;
        juce::uint32 size;
        juce::uint32 localHeaderOffset;
        juce::uint32 crc;
    };

    void write (const void* data, size_t numBytes);
    void moveTo (juce::int64 position);

    std::unique_ptr<juce::FileOutputStream> stream;
    std::vector<Entry> entries;
    const juce::uint16 dosTime, dosDate;
    juce::uint32 runningCrc = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemArchiveWriter)
};
