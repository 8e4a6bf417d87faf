#include "platform/PictureDecoder.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>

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

        /** libpng's reader over a file in memory. It asks whether to stop before every read, so a stop
            between chunks or rows ends the decode at once; libpng's errors leave through longjmp into
            readPng, which holds nothing that needs destroying.
        */
        struct PngSource
        {
            const png_byte* bytes;
            size_t size;
            size_t position = 0;
            const std::function<bool()>& shouldStop;
            bool stopped = false;

            static void read (png_structp png, png_bytep destination, png_size_t length)
            {
                auto& source = *static_cast<PngSource*> (png_get_io_ptr (png));
                source.stopped = source.stopped || (source.shouldStop != nullptr && source.shouldStop());

                if (source.stopped || length > source.size - source.position)
                    png_error (png, "no more bytes");

                std::memcpy (destination, source.bytes + source.position, length);
                source.position += length;
            }
        };

        void ignorePngWarning (png_structp, png_const_charp) {}

        void failPng (png_structp png, png_const_charp)
        {
            png_longjmp (png, 1);
        }

        /** Reads the header, then the rows into pixels once it has given the size through makePixels.
            False on any failure; only plain data lives here, as longjmp may leave it at any point.
        */
        bool readPng (png_structp png, png_infop info, PngSource& source,
                      juce::Image::BitmapData* (*makePixels) (void*, int, int), void* context)
        {
            if (setjmp (png_jmpbuf (png)) != 0)
                return false;

            png_set_read_fn (png, &source, PngSource::read);

            // Text, colour profiles and every chunk but the picture's own are skipped unread: a small file
            // could otherwise make libpng inflate gigabytes of text nobody shows.
            png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
            png_set_user_limits (png, (png_uint_32) maxSide, (png_uint_32) maxSide);
            png_set_chunk_cache_max (png, 128);
            png_set_chunk_malloc_max (png, 1024 * 1024);
            png_read_info (png, info);

            const auto width = png_get_image_width (png, info), height = png_get_image_height (png, info);

            if (! isAcceptedSize (width, height))
                return false;

            // Any PNG as 8-bit B, G, R, A, as JUCE keeps ARGB in memory (little-endian).
            png_set_expand (png);
            png_set_strip_16 (png);
            png_set_gray_to_rgb (png);
            png_set_filler (png, 0xff, PNG_FILLER_AFTER);
            png_set_bgr (png);
            const auto passes = png_set_interlace_handling (png);
            png_read_update_info (png, info);

            if (png_get_rowbytes (png, info) != (png_size_t) width * 4)
                return false;

            auto* pixels = makePixels (context, (int) width, (int) height);

            if (pixels == nullptr || pixels->pixelStride != 4)
                return false;

            for (int pass = 0; pass < passes; ++pass)
                for (png_uint_32 y = 0; y < height; ++y)
                    png_read_row (png, pixels->getLinePointer ((int) y), nullptr);

            return ! source.stopped;
        }

        juce::Image decodePng (const void* data, size_t size, const std::function<bool()>& shouldStop)
        {
            auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);

            if (png == nullptr)
                return {};

            auto* info = png_create_info_struct (png);
            PngSource source { static_cast<const png_byte*> (data), size, 0, shouldStop };

            struct Pixels
            {
                juce::Image image;
                std::optional<juce::Image::BitmapData> data;
            } pixels;

            const auto makePixels = [] (void* context, int width, int height) -> juce::Image::BitmapData*
            {
                auto& target = *static_cast<Pixels*> (context);
                target.image = makeImage (width, height);
                return &target.data.emplace (target.image, juce::Image::BitmapData::writeOnly);
            };

            const auto read = info != nullptr && readPng (png, info, source, makePixels, &pixels);
            png_destroy_read_struct (&png, &info, nullptr);

            if (! read)
                return {};

            premultiply (*pixels.data);
            pixels.data.reset();
            return pixels.image;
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

    juce::Image decode (const void* data, size_t size, const std::function<bool()>& shouldStop)
    {
        if (data == nullptr || (shouldStop != nullptr && shouldStop()))
            return {};

        if (startsWith (data, size, "\x89PNG\r\n\x1a\n", 8))
            return decodePng (data, size, shouldStop);

        if (startsWith (data, size, "\xff\xd8\xff", 3))
            return decodeJpeg (data, size);

        if (isWebp (data, size))
            return decodeWebp (data, size);

        return {};
    }
} // namespace PictureDecoder
