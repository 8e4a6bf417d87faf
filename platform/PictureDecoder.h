#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Decodes picture files that come from outside the process: PNG through libpng, JPEG through libjpeg-turbo
    and WebP through libwebp. Each of them fails cleanly on damaged bytes, where JUCE's own loaders do not,
    so outside bytes never reach JUCE's loaders.
*/
namespace PictureDecoder
{
    /** A picture declaring a larger side than this is refused before any pixel is decoded. */
    inline constexpr int maxSide = 4096;

    /** The size a picture of width x height is shown at when its larger side may be at most largestSide:
        both sides brought down in proportion, rounded to the nearest pixel and at least 1; a picture that
        fits is shown as it is.
    */
    juce::Rectangle<int> shownSize (int width, int height, int largestSide);

    /** The picture in a whole file held in memory. An invalid image for a damaged file, a declared size
        beyond maxSide, and any other format (GIF included).

        Only what is shown is decoded: a JPEG at the smallest of its eighth scales whose larger side is not
        below the shown one (the decoder's own scaling, so the full picture never exists in memory), a WebP
        straight to its shownSize by libwebp's scaler. A PNG is decoded whole. Callers shrink what is still
        larger than they show. A PNG's chunks other than its pixels and transparency are skipped unread, so
        that no file under the size limit costs more than its pixels.

        When shouldStop is given it is asked before decoding and then between the decode's steps: for a PNG
        before every read of the file (each chunk and each part of the pixel data), for a JPEG before every
        part of the file it reads and every row of blocks or of pixels it decodes, for a WebP before every
        part of the file it is given. Once it says yes, the decode ends there with an invalid image.
    */
    juce::Image decode (const void* data, size_t size, const std::function<bool()>& shouldStop = {},
                        int largestShownSide = maxSide);
} // namespace PictureDecoder
