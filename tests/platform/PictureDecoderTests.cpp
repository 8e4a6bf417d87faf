#include "platform/PictureDecoder.h"
#include "tests/support/PngChunks.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image decode (const juce::MemoryBlock& file, const std::function<bool()>& shouldStop = {})
    {
        return PictureDecoder::decode (file.getData(), file.getSize(), shouldStop);
    }
} // namespace

TEST (PictureDecoder, APngWithTextChunksDecodesItsPixels)
{
    const auto picture = decode (PngChunks::pictureWithCompressedTexts (8, 1024 * 1024));

    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 8);
    EXPECT_EQ (picture.getPixelAt (3, 5), juce::Colours::white);
}

// Teardown waits on a running decode: it must end at the next chunk once asked.
TEST (PictureDecoder, AskedToStopBetweenChunksItEndsThere)
{
    const auto file = PngChunks::pictureWithCompressedTexts (64, 64 * 1024);
    auto questions = 0;

    EXPECT_TRUE (decode (file, [&questions] { return ++questions < 0; }).isValid());
    const auto questionsOfAWholeDecode = questions;

    // At least once a chunk.
    EXPECT_GE (questionsOfAWholeDecode, 64);

    questions = 0;
    const auto stopAt = questionsOfAWholeDecode / 2;
    EXPECT_FALSE (decode (file, [&] { return ++questions >= stopAt; }).isValid());
    EXPECT_EQ (questions, stopAt);
}

TEST (PictureDecoder, AStopAskedBeforeTheFirstByteDecodesNothing)
{
    auto questions = 0;
    EXPECT_FALSE (decode (PngChunks::pictureWith ({}), [&questions] { return ++questions > 0; }).isValid());
    EXPECT_EQ (questions, 1);
}
