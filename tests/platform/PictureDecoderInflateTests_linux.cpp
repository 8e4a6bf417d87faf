// Counts the bytes zlib inflates for libpng, by standing in for zlib's inflate in this test program.

#include "platform/PictureDecoder.h"
#include "tests/support/PngChunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <zlib.h>

namespace
{
    std::atomic<juce::uint64> inflatedBytes { 0 };
} // namespace

extern "C" int inflate (z_streamp stream, int flush)
{
    using Inflate = int (*) (z_streamp, int);
    static const auto zlibInflate = reinterpret_cast<Inflate> (dlsym (RTLD_NEXT, "inflate"));

    const auto before = stream->total_out;
    const auto result = zlibInflate (stream, flush);
    inflatedBytes += stream->total_out - before;
    return result;
}

// A 2 MB file of text chunks that would inflate to 2 GB: a picture under the size limit costs no more
// than its pixels.
TEST (PictureDecoderWork, TextChunksAreNeverInflated)
{
    const auto file = PngChunks::pictureWithCompressedTexts (256, 8 * 1000 * 1000);
    ASSERT_LT (file.getSize(), (size_t) 16 * 1024 * 1024);

    inflatedBytes = 0;
    const auto picture = PictureDecoder::decode (file.getData(), file.getSize());

    EXPECT_TRUE (picture.isValid());
    EXPECT_GT (inflatedBytes.load(), 0u) << "the pixels are inflated";
    EXPECT_LT (inflatedBytes.load(), 64u * 1024u);
}
