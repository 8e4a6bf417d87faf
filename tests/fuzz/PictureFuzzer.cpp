#include "mixvane/service/VelmoraApi.h"
#include "platform/PictureDecoder.h"
#include "tests/fuzz/FuzzJuce.h"

#include <iterator>

// A downloaded picture file (avatar, cover, artist picture) as the service's storage sends it, decoded at
// each size a view shows it and asked to stop part-way at each.

namespace
{
    // The account's picture and the covers, a comment's avatar, and sides smaller than the seeds that take
    // even their tiny files through the decoders' scaled paths (a JPEG's eighths, libwebp's scaler).
    constexpr int shownSides[] = { VelmoraApi::maxPictureSide, 64, 7, 3, 1 };

    void trapUnlessWithin (const juce::Image& picture, int side)
    {
        if (picture.isValid() && (picture.getWidth() > side || picture.getHeight() > side))
            __builtin_trap();
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    const juce::MemoryBlock file (bytes, size);

    for (size_t index = 0; index < std::size (shownSides); ++index)
    {
        const auto side = shownSides[index];
        trapUnlessWithin (VelmoraApi::decodePicture (file, {}, side), side);

        // The same file asked to stop after a number of questions the input picks, as when its plug-in
        // closes during the download's decode. Like a job's stop, the answer stays yes once given; the
        // decode then ends at once with no picture, asking at most once more on its way out.
        auto questionsBeforeStop = (size + index * 17) % 64;
        auto questionsAfterStop = 0;
        const auto shouldStop = [&]
        {
            if (questionsBeforeStop > 0)
            {
                --questionsBeforeStop;
                return false;
            }

            ++questionsAfterStop;
            return true;
        };

        const auto stopped = PictureDecoder::decode (bytes, size, shouldStop, side);
        trapUnlessWithin (stopped, side);

        if (questionsAfterStop > 0 && (stopped.isValid() || questionsAfterStop > 2))
            __builtin_trap();
    }

    return 0;
}
