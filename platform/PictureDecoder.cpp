#include "platform/PictureDecoder.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <cstring>
#include <limits>
#include <memory>

namespace PictureDecoder
{
    namespace
    {
        bool startsWith (const void* data, size_t size, const char* signature, size_t length)
        {
            return size >= length && std::memcmp (data, signature, length) == 0;
        }

        bool isWebp (const void* data, size_t size)
        {
            // A RIFF container whose form type is "WEBP".
            return startsWith (data, size, "RIFF", 4) && size >= 12 &&
                   std::memcmp (static_cast<const char*> (data) + 8, "WEBP", 4) == 0;
        }

        bool isAcceptedSize (long long width, long long height)
        {
            return width > 0 && height > 0 && width <= maxSide && height <= maxSide;
        }

        /** An ARGB picture of the declared size, ready for a decoder to fill its rows. */
        juce::Image makeImage (int width, int height)
        {
            return juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        }

        // The decoders write straight alpha; JUCE keeps ARGB premultiplied.
        void premultiply (const juce::Image::BitmapData& pixels)
        {
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
        }

        juce::Image decodePng (const void* data, size_t size)
        {
            png_image png {};
            png.version = PNG_IMAGE_VERSION;

            // libpng keeps its reader in png.opaque until the read finishes or fails; freeing twice is harmless.
            const std::unique_ptr<png_image, decltype (&png_image_free)> release (&png, png_image_free);

            if (png_image_begin_read_from_memory (&png, data, size) == 0 || ! isAcceptedSize (png.width, png.height))
                return {};

            // JUCE keeps ARGB pixels as B, G, R, A bytes in memory (little-endian).
            png.format = PNG_FORMAT_BGRA;
            auto image = makeImage ((int) png.width, (int) png.height);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            if (pixels.pixelStride != 4 ||
                png_image_finish_read (&png, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr) == 0)
                return {};

            premultiply (pixels);
            return image;
        }

        juce::Image decodeJpeg (const void* data, size_t size)
        {
            if (size > std::numeric_limits<unsigned int>::max())
                return {};

            const std::unique_ptr<void, decltype (&tjDestroy)> decompressor (tjInitDecompress(), tjDestroy);
            const auto* bytes = static_cast<const unsigned char*> (data);
            int width = 0, height = 0, subsampling = 0, colourSpace = 0;

            if (decompressor == nullptr ||
                tjDecompressHeader3 (decompressor.get(), bytes, (unsigned long) size, &width, &height, &subsampling,
                                     &colourSpace) != 0 ||
                ! isAcceptedSize (width, height))
                return {};

            auto image = makeImage (width, height);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            // A damaged file stops at its first warning instead of showing grey rows, and a progressive file
            // with an absurd number of scans is refused instead of costing minutes.
            if (pixels.pixelStride != 4 ||
                tjDecompress2 (decompressor.get(), bytes, (unsigned long) size, pixels.data, width, pixels.lineStride,
                               height, TJPF_BGRA, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
                return {};

            return image;
        }

        juce::Image decodeWebp (const void* data, size_t size)
        {
            const auto* bytes = static_cast<const uint8_t*> (data);
            int width = 0, height = 0;

            if (WebPGetInfo (bytes, size, &width, &height) == 0 || ! isAcceptedSize (width, height))
                return {};

            auto image = makeImage (width, height);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            const auto bufferSize = (size_t) pixels.lineStride * (size_t) height;

            if (pixels.pixelStride != 4 ||
                WebPDecodeBGRAInto (bytes, size, pixels.data, bufferSize, pixels.lineStride) == nullptr)
                return {};

            premultiply (pixels);
            return image;
        }
    } // namespace

    juce::Image decode (const void* data, size_t size)
    {
        if (data == nullptr)
            return {};

        if (startsWith (data, size, "\x89PNG\r\n\x1a\n", 8))
            return decodePng (data, size);

        if (startsWith (data, size, "\xff\xd8\xff", 3))
            return decodeJpeg (data, size);

        if (isWebp (data, size))
            return decodeWebp (data, size);

        return {};
    }
} // namespace PictureDecoder
