#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Decodes picture files that come from outside the process: PNG through libpng, JPEG
    through TurboJPEG and WebP through libwebp. Each of them fails cleanly on damaged bytes, where JUCE's
    own loaders do not, so outside bytes never reach JUCE's loaders.
*/
namespace PictureDecoder
{
    /** A picture declaring a larger side than this is refused before any pixel is decoded. */
    inline constexpr int maxSide = 4096;

    /** The picture in a whole file held in memory. An invalid image for a damaged file, a declared size
        beyond maxSide, and any other format (GIF included). A PNG's chunks other than its pixels and
        transparency are skipped unread, so that no file under the size limit costs more than its pixels.
        When shouldStop is given, it is asked before decoding and, for a PNG, before every read of the file
        (each chunk and each part of the pixel data); once it says yes, the decode ends with an invalid image.
    */
    juce::Image decode (const void* data, size_t size, const std::function<bool()>& shouldStop = {});
} // namespace PictureDecoder
