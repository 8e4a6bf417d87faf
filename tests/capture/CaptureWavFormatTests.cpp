#include "shared/capture/CaptureWavFormat.h"
#include "shared/capture/WavHeaderWalk.h"
#include "tests/support/CountingWavFormat.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WavBuilder.h"

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock rf64 (const WavBuilder& builder, juce::int64 ds64DataSize = 0)
    {
        // The same chunks behind an RF64 header and its ds64 chunk.
        const auto riff = builder.build();
        juce::MemoryOutputStream file;
        file.write ("RF64", 4);
        file.writeInt (-1);
        file.write ("WAVE", 4);
        file.write ("ds64", 4);
        file.writeInt (28);
        file.writeInt64 ((juce::int64) riff.getSize() - 8 + 36);
        file.writeInt64 (ds64DataSize);
        file.writeInt64 (0);
        file.writeInt (0);
        file.write (static_cast<const char*> (riff.getData()) + 12, riff.getSize() - 12);
        return file.getMemoryBlock();
    }
} // namespace

struct CaptureHeaderCase
{
    const char* name;
    juce::MemoryBlock file;
    bool opensAsCapture;
    bool reachesJuce;
    bool opensAsStem;
};

class CaptureHeaders : public testing::TestWithParam<CaptureHeaderCase>
{
};

// JUCE's reader builds a channel layout from the header, which is undefined behaviour beyond 128 channels:
// such a file must be refused before JUCE reads it.
TEST_P (CaptureHeaders, ChannelsAreCheckedBeforeJuceReadsTheLayout)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("capture.wav");
    ASSERT_TRUE (file.replaceWithData (GetParam().file.getData(), GetParam().file.getSize()));

    auto opened = 0;
    juce::AudioFormatManager formats;
    formats.registerFormat (new CountingWavFormat (opened), true);

    EXPECT_EQ (CaptureWavFormat::openCapture (formats, file) != nullptr, GetParam().opensAsCapture);
    EXPECT_EQ (opened > 0, GetParam().reachesJuce);
}

// A stem may have up to 64 channels, and its header is checked the same way before JUCE reads it.
TEST_P (CaptureHeaders, StemChannelsAreCheckedBeforeJuceReadsTheLayout)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("stem.wav");
    ASSERT_TRUE (file.replaceWithData (GetParam().file.getData(), GetParam().file.getSize()));

    auto opened = 0;
    juce::AudioFormatManager formats;
    formats.registerFormat (new CountingWavFormat (opened), true);

    EXPECT_EQ (CaptureWavFormat::openStem (formats, file) != nullptr, GetParam().opensAsStem);
    EXPECT_EQ (opened > 0, GetParam().opensAsStem);
}

namespace
{
    WavBuilder wav (int channels, bool extensible = false, juce::uint32 mask = 0)
    {
        WavBuilder builder;
        builder.channels = channels;
        builder.frames = 4;
        builder.extensible = extensible;
        builder.channelMask = mask;
        return builder;
    }

    /** Empty chunks before the data, as many as a hostile file may hold. */
    juce::MemoryBlock withEmptyChunks (int count)
    {
        auto builder = wav (2);
        juce::MemoryOutputStream chunks;

        for (int i = 0; i < count; ++i)
        {
            chunks.write ("JUNK", 4);
            chunks.writeInt (0);
        }

        builder.chunkBeforeData = chunks.getMemoryBlock();
        return builder.build();
    }

    juce::MemoryBlock withSecondFormat (int channels)
    {
        // A second format chunk, which JUCE's reader takes over the first.
        auto builder = wav (2);
        juce::MemoryOutputStream chunk;
        chunk.write ("fmt ", 4);
        chunk.writeInt (16);
        chunk.writeShort (1);
        chunk.writeShort ((short) channels);
        chunk.writeInt (48000);
        chunk.writeInt (48000 * 3 * channels);
        chunk.writeShort ((short) (3 * channels));
        chunk.writeShort (24);
        builder.chunkBeforeData = chunk.getMemoryBlock();
        return builder.build();
    }
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Cases, CaptureHeaders,
    testing::Values (CaptureHeaderCase { "stereo", wav (2).build(), true, true, true },
                     CaptureHeaderCase { "mono", wav (1).build(), true, true, true },
                     CaptureHeaderCase { "extensibleStereo", wav (2, true, 3).build(), true, true, true },
                     CaptureHeaderCase { "rf64Stereo", rf64 (wav (2)), true, true, true },
                     CaptureHeaderCase { "extensibleWith200Channels", wav (200, true, 0x3ffff).build(), false, false, false },
                     CaptureHeaderCase { "extensibleWith65535Channels", wav (65535, true, 3).build(), false, false, false },
                     CaptureHeaderCase { "pcmWith129Channels", wav (129).build(), false, false, false },
                     CaptureHeaderCase { "rf64With200Channels", rf64 (wav (200, true, 3)), false, false, false },
                     CaptureHeaderCase { "stemWith64Channels", wav (64).build(), false, false, true },
                     CaptureHeaderCase { "stemWith65Channels", wav (65).build(), false, false, false },
                     CaptureHeaderCase { "threeChannels", wav (3).build(), false, false, true },
                     CaptureHeaderCase { "secondFormatWith200Channels", withSecondFormat (200), false, false, false },
                     CaptureHeaderCase { "rf64WithItsDataSize", rf64 (wav (2), 24), true, true, true },
                     CaptureHeaderCase { "rf64DataSizeNear2To63", rf64 (wav (2), std::numeric_limits<juce::int64>::max() - 1), false, false, false },
                     CaptureHeaderCase { "rf64DataSizeBeyondItsFile", rf64 (wav (2), (juce::int64) 1 << 40), false, false, false },
                     CaptureHeaderCase { "twoHundredEmptyChunks", withEmptyChunks (200), true, true, true },
                     CaptureHeaderCase { "twentyThousandEmptyChunks", withEmptyChunks (20000), false, false, false },
                     CaptureHeaderCase { "noWaveAtAll", juce::MemoryBlock ("RIFF\x04\0\0\0AIFF", 12), false, false, false }),
    NamedAfterCase());

namespace
{
    /** A file in memory that counts what is read from it. */
    class CountingInput final : public juce::MemoryInputStream
    {
    public:
        explicit CountingInput (const juce::MemoryBlock& bytes)
            : juce::MemoryInputStream (bytes, false)
        {
        }

        int read (void* destination, int howMany) override
        {
            ++reads;
            const auto got = juce::MemoryInputStream::read (destination, howMany);
            bytesRead += std::max (got, 0);
            return got;
        }

        int reads = 0;
        juce::int64 bytesRead = 0;
    };
} // namespace

// Two million empty chunks are 16 MB of header: the walk reads it through its window, and only as far as its
// bound of chunks, where one read per chunk header took the message thread most of a minute.
TEST (WavHeaderWalk, ReadsAWindowAtATimeAndGivesUpPastItsBoundOfChunks)
{
    struct Row
    {
        int emptyChunks;
        bool readable;
    };

    // The format and the data chunk count too.
    for (const auto row : { Row { 0, true }, Row { WavHeaderWalk::maximumChunks - 2, true },
                            Row { WavHeaderWalk::maximumChunks - 1, false }, Row { 2000000, false } })
    {
        SCOPED_TRACE (row.emptyChunks);
        const auto bytes = withEmptyChunks (row.emptyChunks);
        CountingInput file (bytes);

        // The chunks within the bound fit in one window; the data's end takes at most one more.
        EXPECT_EQ (WavHeaderWalk::isReadable (file, 2), row.readable);
        EXPECT_LE (file.reads, 2);
        EXPECT_LE (file.bytesRead, 2 * WavHeaderWalk::windowBytes);
    }
}
