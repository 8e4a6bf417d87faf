#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes picture files that come from outside the process: PNG through libpng's simplified API, JPEG
    through TurboJPEG and WebP through libwebp. Each of them fails cleanly on damaged bytes, where JUCE's
    own loaders do not, so outside bytes never reach JUCE's loaders.
*/
namespace PictureDecoder
{
    /** A picture declaring a larger side than this is refused before any pixel is decoded. */
    inline constexpr int maxSide = 4096;

    /** The picture in a whole file held in memory. An invalid image for a damaged file, a declared size
        beyond maxSide, and any other format (GIF included).
    */
    juce::Image decode (const void* data, size_t size);
} // namespace PictureDecoder
