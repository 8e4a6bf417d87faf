#include "mixvane/stems/StemArchiveWriter.h"

#include <zlib.h>

#include <algorithm>

namespace
{
    constexpr juce::uint16 utf8NamesFlag = 0x0800;
    constexpr juce::uint16 versionNeeded = 20;
    constexpr juce::uint16 storedMethod = 0;

    // The ZIP format's CRC-32, in pieces small enough for zlib's length type on every platform.
    juce::uint32 updateCrc (juce::uint32 crc, const void* data, size_t numBytes) noexcept
    {
        const auto* bytes = static_cast<const Bytef*> (data);
        auto value = (uLong) crc;

        while (numBytes > 0)
        {
            const auto piece = std::min (numBytes, (size_t) 1 << 30);
            value = crc32_z (value, bytes, (z_size_t) piece);
            bytes += piece;
            numBytes -= piece;
        }

        return (juce::uint32) value;
    }

    juce::uint16 toDosTime (juce::Time time) noexcept
    {
        return (juce::uint16) (time.getHours() * 2048 + time.getMinutes() * 32 + time.getSeconds() / 2);
    }

    juce::uint16 toDosDate (juce::Time time) noexcept
    {
        const auto yearsSince1980 = std::max (time.getYear() - 1980, 0);
        return (juce::uint16) (yearsSince1980 * 512 + (time.getMonth() + 1) * 32 + time.getDayOfMonth());
    }

    void writeUint16 (juce::OutputStream& stream, juce::uint16 value)
    {
        stream.writeShort ((short) value);
    }
    void writeUint32 (juce::OutputStream& stream, juce::uint32 value)
    {
        stream.writeInt ((int) value);
    }
    void writeName (juce::OutputStream& stream, const juce::String& name)
    {
        stream.write (name.toRawUTF8(), name.getNumBytesAsUTF8());
    }
} // namespace

std::unique_ptr<StemArchiveWriter> StemArchiveWriter::open (const juce::File& zipFile, juce::Time now)
{
    // No stream buffer: headers are put together in memory and the data comes in large pieces, so each
    // write goes to the file at once and its result is known.
    auto stream = std::make_unique<juce::FileOutputStream> (zipFile, 0);

    if (! stream->openedOk())
        return nullptr;

    return std::make_unique<StemArchiveWriter> (std::move (stream), now);
}

StemArchiveWriter::StemArchiveWriter (std::unique_ptr<juce::FileOutputStream> streamToUse, juce::Time now)
    : stream (std::move (streamToUse))
    , dosTime (toDosTime (now))
    , dosDate (toDosDate (now))
{
}

void StemArchiveWriter::write (const void* data, size_t numBytes)
{
    if (! stream->write (data, numBytes))
        failed = true;
}

void StemArchiveWriter::moveTo (juce::int64 position)
{
    if (! stream->setPosition (position))
        failed = true;
}

void StemArchiveWriter::beginEntry (const juce::String& name, juce::uint32 size)
{
    entries.push_back ({ name, size, (juce::uint32) stream->getPosition(), 0 });
    runningCrc = 0;

    // Local file header; the CRC at offset 14 is filled in by endEntry.
    juce::MemoryOutputStream out (30 + name.getNumBytesAsUTF8());
    writeUint32 (out, 0x04034b50);
    writeUint16 (out, versionNeeded);
    writeUint16 (out, utf8NamesFlag);
    writeUint16 (out, storedMethod);
    writeUint16 (out, dosTime);
    writeUint16 (out, dosDate);
    writeUint32 (out, 0);
    writeUint32 (out, size);
    writeUint32 (out, size);
    writeUint16 (out, (juce::uint16) name.getNumBytesAsUTF8());
    writeUint16 (out, 0);
    writeName (out, name);
    write (out.getData(), out.getDataSize());
}

void StemArchiveWriter::writeEntryData (const void* data, size_t numBytes)
{
    runningCrc = updateCrc (runningCrc, data, numBytes);
    write (data, numBytes);
}

void StemArchiveWriter::endEntry()
{
    auto& entry = entries.back();
    entry.crc = runningCrc;

    const auto end = stream->getPosition();
    juce::MemoryOutputStream crc (4);
    writeUint32 (crc, entry.crc);
    moveTo (entry.localHeaderOffset + 14);
    write (crc.getData(), crc.getDataSize());
    moveTo (end);
}

bool StemArchiveWriter::finish()
{
    const auto directoryOffset = (juce::uint32) stream->getPosition();
    juce::MemoryOutputStream out;

    for (const auto& entry : entries)
    {
        writeUint32 (out, 0x02014b50);
        writeUint16 (out, versionNeeded); // made by
        writeUint16 (out, versionNeeded);
        writeUint16 (out, utf8NamesFlag);
        writeUint16 (out, storedMethod);
        writeUint16 (out, dosTime);
        writeUint16 (out, dosDate);
        writeUint32 (out, entry.crc);
        writeUint32 (out, entry.size);
        writeUint32 (out, entry.size);
        writeUint16 (out, (juce::uint16) entry.name.getNumBytesAsUTF8());
        writeUint16 (out, 0); // extra field
        writeUint16 (out, 0); // comment
        writeUint16 (out, 0); // disk number
        writeUint16 (out, 0); // internal attributes
        writeUint32 (out, 0); // external attributes
        writeUint32 (out, entry.localHeaderOffset);
        writeName (out, entry.name);
    }

    const auto directorySize = (juce::uint32) out.getDataSize();

    writeUint32 (out, 0x06054b50);
    writeUint16 (out, 0);
    writeUint16 (out, 0);
    writeUint16 (out, (juce::uint16) entries.size());
    writeUint16 (out, (juce::uint16) entries.size());
    writeUint32 (out, directorySize);
    writeUint32 (out, directoryOffset);
    writeUint16 (out, 0);
    write (out.getData(), out.getDataSize());

    // Not forced onto the disk (fsync): the archive is read straight back for its upload and built afresh
    // by any later attempt, and forcing it out would keep the job waiting for the disk to take all of it.
    return ! failed && stream->getStatus().wasOk();
}
