#include "platform/PictureDecoder.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/PngChunks.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image decode (const juce::MemoryBlock& file, const std::function<bool()>& shouldStop = {},
                        int largestShownSide = PictureDecoder::maxSide)
    {
        return PictureDecoder::decode (file.getData(), file.getSize(), shouldStop, largestShownSide);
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

// A phone's picture on its way to an avatar or a cover: the plug-in's removal waits for its decode, so the
// decode must take many small steps and end at the one where it is asked to stop.
class PictureDecodeSteps : public testing::TestWithParam<PictureFiles::Encoding>
{
protected:
    static const juce::MemoryBlock& file()
    {
        static std::map<PictureFiles::Encoding, juce::MemoryBlock> files;
        auto& file = files[GetParam()];

        if (file.isEmpty())
            file = PictureFiles::encode (GetParam(), 1024, 768);

        return file;
    }
};

TEST_P (PictureDecodeSteps, AStopAskedPartWayEndsTheDecodeAtThatStep)
{
    auto questions = 0;
    ASSERT_TRUE (decode (
                     file(), [&questions] { return ++questions < 0; }, 512)
                     .isValid());
    const auto questionsOfAWholeDecode = questions;

    EXPECT_GE (questionsOfAWholeDecode, 16);

    questions = 0;
    const auto stopAt = questionsOfAWholeDecode / 2;
    EXPECT_FALSE (decode (
                      file(), [&] { return ++questions >= stopAt; }, 512)
                      .isValid());
    EXPECT_EQ (questions, stopAt);
}

TEST_P (PictureDecodeSteps, ComesOutAtTheSizeItIsShownAt)
{
    for (const auto [shown, width, height] : { std::tuple { 512, 512, 384 }, std::tuple { 64, 64, 48 },
                                               std::tuple { 1000, 1000, 750 }, std::tuple { 4096, 1024, 768 } })
    {
        const auto picture = decode (file(), {}, shown);
        ASSERT_TRUE (picture.isValid()) << shown;
        EXPECT_EQ (picture.getWidth(), width) << shown;
        EXPECT_EQ (picture.getHeight(), height) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P (Encodings, PictureDecodeSteps,
                          testing::Values (PictureFiles::Encoding::baselineJpeg,
                                           PictureFiles::Encoding::progressiveJpeg, PictureFiles::Encoding::lossyWebp,
                                           PictureFiles::Encoding::losslessWebp),
                          [] (const auto& info) { return std::string (PictureFiles::nameOf (info.param)); });

// Only what is shown is decoded: a JPEG shown at a quarter of its size decodes a quarter of its rows, each
// asked about once, instead of the whole picture shrunk afterwards.
TEST (PictureDecoderWork, AJpegShownSmallerDecodesOnlyTheRowsItShows)
{
    const auto file = PictureFiles::jpeg (2048, 1536, false);
    auto questions = 0;
    const auto count = [&questions] { return ++questions < 0; };

    ASSERT_TRUE (decode (file, count).isValid());
    const auto questionsOfTheFullPicture = questions;

    questions = 0;
    const auto shown = decode (file, count, 512);
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 512);

    EXPECT_GE (questionsOfTheFullPicture, 1536);
    EXPECT_LT (questions * 2, questionsOfTheFullPicture);
}
