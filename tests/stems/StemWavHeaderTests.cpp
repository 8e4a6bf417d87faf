/*
 * Checks the 44-byte header that writeWavHeader24 builds for a 24-bit PCM WAV stem, and the size
 * text that formatStemZipSize gives for a stem zip. The header is read back field by field at its
 * little-endian offsets. Sizes that the 32-bit RIFF fields cannot hold give an empty block.
 */
#include "mixvane/stems/StemArchive.h"
#include "mixvane/stems/StemWriteState.h"

#include <gtest/gtest.h>

namespace
{
    juce::uint32 uint32At (const juce::MemoryBlock& block, size_t offset)
    {
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
    }

    juce::uint16 uint16At (const juce::MemoryBlock& block, size_t offset)
    {
        return juce::ByteOrder::littleEndianShort (static_cast<const char*> (block.getData()) + offset);
    }

    juce::String textAt (const juce::MemoryBlock& block, size_t offset)
    {
        return juce::String (static_cast<const char*> (block.getData()) + offset, 4);
    }
} // namespace

TEST (StemWavHeader, DescribesA24BitPcmFileOfAnySizeUpTo4GiB)
{
    // In the last case the whole file, data plus 44 header bytes, comes to 4,294,967,295 bytes,
    // the most the RIFF size can describe. The 44,100.9 rate checks that the rate is cut down to
    // whole hertz.
    struct Case
    {
        int channels;
        double sampleRate;
        juce::int64 dataBytes;
    };

    // Sizes past the int32 range must still come out whole.
    const Case cases[] = {
        { 2, 48'000.0, 0 },
        { 1, 44'100.9, 3 * 44'100 },
        { 2, 96'000.0, 4'000'000'002 },
        { 2, 48'000.0, 4'294'967'295 - 44 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.dataBytes);
        const auto header = writeWavHeader24 (testCase.channels, testCase.sampleRate, testCase.dataBytes);
        ASSERT_EQ (header.getSize(), 44u);

        const auto wholeHz = (juce::uint32) testCase.sampleRate;
        EXPECT_EQ (textAt (header, 0), "RIFF");
        // The RIFF size counts everything after its own 8 bytes: the other 36 header bytes plus
        // the data.
        EXPECT_EQ (uint32At (header, 4), (juce::uint32) (testCase.dataBytes + 36));
        EXPECT_EQ (textAt (header, 8), "WAVE");
        EXPECT_EQ (textAt (header, 12), "fmt ");
        EXPECT_EQ (uint32At (header, 16), 16u);
        EXPECT_EQ (uint16At (header, 20), 1);
        EXPECT_EQ (uint16At (header, 22), testCase.channels);
        EXPECT_EQ (uint32At (header, 24), wholeHz);
        // Both fields use 3 bytes per 24-bit sample, so 48,000 Hz stereo gives 288,000 bytes a
        // second and 6 bytes a frame.
        EXPECT_EQ (uint32At (header, 28), wholeHz * (juce::uint32) testCase.channels * 3);
        EXPECT_EQ (uint16At (header, 32), testCase.channels * 3);
        EXPECT_EQ (uint16At (header, 34), 24);
        EXPECT_EQ (textAt (header, 36), "data");
        EXPECT_EQ (uint32At (header, 40), (juce::uint32) testCase.dataBytes);
    }
}

TEST (StemWavHeader, SizesTheFormatCannotHoldGiveNoHeader)
{
    // One byte more than the largest case brings data plus header to 2^32, which no longer fits. A
    // negative size gives no header either.
    EXPECT_EQ (writeWavHeader24 (2, 48'000.0, 4'294'967'295 - 43).getSize(), 0u);
    EXPECT_EQ (writeWavHeader24 (2, 48'000.0, 6'000'000'000).getSize(), 0u);
    EXPECT_EQ (writeWavHeader24 (2, 48'000.0, -6).getSize(), 0u);
}

TEST (StemSizeText, MegabytesBelowAGigabyteThenGigabytesWithOneDecimal)
{
    // Below 1,000,000,000 bytes the size is rounded to whole megabytes of 1,000,000, so
    // 999,999,999 shows as 1000 MB and does not switch to GB.
    const std::pair<juce::int64, const char*> cases[] = {
        { 0, "0 MB" },
        { 499'999, "0 MB" },
        { 999'400'000, "999 MB" },
        { 999'999'999, "1000 MB" },
        { 1'000'000'000, "1.0 GB" },
        { 4'000'000'000, "4.0 GB" },
        { 4'100'000'000, "4.1 GB" },
    };

    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (formatStemZipSize (bytes), text) << bytes;
}
