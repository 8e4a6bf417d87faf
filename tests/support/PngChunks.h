#pragma once

#include <juce_core/juce_core.h>

/** Writes PNG files chunk by chunk, so that tests can build files no encoder makes: an 8 x 8 picture
    with any number of extra chunks around its pixels.
*/
namespace PngChunks
{
    inline juce::uint32 crc32 (const void* data, size_t size, juce::uint32 crc = 0xffffffffu)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= bytes[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }

        return crc;
    }

    inline void writeBigEndian (juce::MemoryOutputStream& out, juce::uint32 value)
    {
        out.writeIntBigEndian ((int) value);
    }

    /** Length, type, data and the CRC of type and data. */
    inline void writeChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
    {
        writeBigEndian (out, (juce::uint32) data.getSize());
        out.write (type, 4);
        out.write (data.getData(), data.getSize());
        const auto crc = crc32 (data.getData(), data.getSize(), crc32 (type, 4));
        writeBigEndian (out, crc ^ 0xffffffffu);
    }

    /** zlib's format, as PNG keeps every compressed stream. */
    inline juce::MemoryBlock deflate (const juce::MemoryBlock& data)
    {
        juce::MemoryOutputStream compressed;

        {
            juce::GZIPCompressorOutputStream zlib (compressed, 9);
            zlib.write (data.getData(), data.getSize());
        }

        return compressed.getMemoryBlock();
    }

    /** A zTXt chunk's data: a keyword, its zero, compression method 0 and the compressed text. */
    inline juce::MemoryBlock compressedTextChunk (const juce::MemoryBlock& compressedText)
    {
        juce::MemoryOutputStream data;
        data.write ("Comment\0\0", 9);
        data.write (compressedText.getData(), compressedText.getSize());
        return data.getMemoryBlock();
    }

    /** An opaque white 8 x 8 RGBA picture with extraChunks (already framed) between its header and pixels. */
    inline juce::MemoryBlock pictureWith (const juce::MemoryBlock& extraChunks)
    {
        juce::MemoryOutputStream out;
        out.write ("\x89PNG\r\n\x1a\n", 8);

        juce::MemoryOutputStream header;
        writeBigEndian (header, 8);
        writeBigEndian (header, 8);
        header.write ("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
        writeChunk (out, "IHDR", header.getMemoryBlock());

        out.write (extraChunks.getData(), extraChunks.getSize());

        juce::MemoryBlock rows;

        for (int y = 0; y < 8; ++y)
        {
            rows.append ("\0", 1);

            for (int x = 0; x < 32; ++x)
                rows.append ("\xff", 1);
        }

        writeChunk (out, "IDAT", deflate (rows));
        writeChunk (out, "IEND", {});
        return out.getMemoryBlock();
    }

    /** count zTXt chunks, each inflating to inflatedBytes of zeros. */
    inline juce::MemoryBlock pictureWithCompressedTexts (int count, size_t inflatedBytes)
    {
        juce::MemoryBlock zeros (inflatedBytes, true);
        const auto chunkData = compressedTextChunk (deflate (zeros));
        juce::MemoryOutputStream chunks;

        for (int i = 0; i < count; ++i)
            writeChunk (chunks, "zTXt", chunkData);

        return pictureWith (chunks.getMemoryBlock());
    }
} // namespace PngChunks
