#include "platform/PictureDecoder.h"

#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

// After the standard headers: libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

namespace PictureDecoder
{
    juce::Rectangle<int> shownSize (int width, int height, int largestSide)
    {
        const auto larger = juce::jmax (width, height);

        if (larger <= largestSide)
            return { width, height };

        const auto shrink = [larger, largestSide] (int side)
        { return juce::jmax (1, juce::roundToInt ((double) side * largestSide / larger)); };

        return { shrink (width), shrink (height) };
    }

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

        /** A decoded picture of a file that declared width x height, resampled to the size it is shown at
            where its decoder could not bring it there exactly (a PNG, a JPEG's nearest eighth).
        */
        juce::Image toShownSize (const juce::Image& picture, int width, int height, int largestShownSide,
                                 const std::function<bool()>& shouldStop)
        {
            if (! picture.isValid() || (shouldStop != nullptr && shouldStop()))
                return {};

            const auto shown = shownSize (width, height, largestShownSide);

            if (shown.getWidth() == picture.getWidth() && shown.getHeight() == picture.getHeight())
                return picture;

            return picture.rescaled (shown.getWidth(), shown.getHeight(), juce::Graphics::highResamplingQuality);
        }

        /** The picture a decoder fills once it knows its size, made outside the code that longjmp may leave. */
        struct Pixels
        {
            juce::Image image;
            std::optional<juce::Image::BitmapData> data;

            static juce::Image::BitmapData* make (void* context, int width, int height)
            {
                auto& target = *static_cast<Pixels*> (context);
                target.image = makeImage (width, height);
                return &target.data.emplace (target.image, juce::Image::BitmapData::writeOnly);
            }
        };

        // libpng writes straight alpha; JUCE keeps ARGB premultiplied.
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

            Pixels pixels;
            const auto read = info != nullptr && readPng (png, info, source, Pixels::make, &pixels);
            png_destroy_read_struct (&png, &info, nullptr);

            if (! read)
                return {};

            premultiply (*pixels.data);
            pixels.data.reset();
            return pixels.image;
        }

        /** libjpeg's state for one decode over a file in memory. The file is handed over in parts, and the
            stop question is asked before each part and at each of libjpeg's progress reports (every row of
            blocks it reads, every row it writes), so a stop ends the decode within one of them. libjpeg's
            errors, the damaged data it warns about and a stop all leave through longjmp into readJpeg.
        */
        struct JpegSource
        {
            static constexpr size_t partSize = 16 * 1024;

            // A progressive file of more scans than this costs minutes for nothing a picture needs.
            static constexpr int maxScans = 500;

            jpeg_decompress_struct info {};
            jpeg_error_mgr errors {};
            jpeg_source_mgr source {};
            jpeg_progress_mgr progress {};
            std::jmp_buf failure {};
            const JOCTET* bytes;
            size_t size;
            size_t position = 0;
            const std::function<bool()>& shouldStop;

            static JpegSource& of (j_common_ptr common) { return *static_cast<JpegSource*> (common->client_data); }
            static JpegSource& of (j_decompress_ptr decompress)
            {
                return *static_cast<JpegSource*> (decompress->client_data);
            }

            [[noreturn]] static void fail (j_common_ptr common) { std::longjmp (of (common).failure, 1); }

            // Warnings mean damaged data: the picture stops there instead of showing grey rows.
            static void message (j_common_ptr common, int level)
            {
                if (level < 0)
                    fail (common);
            }

            static void noOutput (j_common_ptr) {}

            static void checkProgress (j_common_ptr common)
            {
                auto& reader = of (common);

                if ((reader.shouldStop != nullptr && reader.shouldStop()) ||
                    (reader.info.progressive_mode && reader.info.input_scan_number > maxScans))
                    fail (common);
            }

            static void start (j_decompress_ptr) {}
            static void end (j_decompress_ptr) {}

            static boolean fill (j_decompress_ptr decompress)
            {
                auto& reader = of (decompress);
                checkProgress (reinterpret_cast<j_common_ptr> (decompress));

                // A file that ends before its picture does is damaged.
                if (reader.position >= reader.size)
                    fail (reinterpret_cast<j_common_ptr> (decompress));

                const auto length = std::min (partSize, reader.size - reader.position);
                reader.source.next_input_byte = reader.bytes + reader.position;
                reader.source.bytes_in_buffer = length;
                reader.position += length;
                return TRUE;
            }

            static void skip (j_decompress_ptr decompress, long count)
            {
                auto& source = of (decompress).source;

                while (count > 0 && (size_t) count > source.bytes_in_buffer)
                {
                    count -= (long) source.bytes_in_buffer;
                    source.bytes_in_buffer = 0;
                    fill (decompress);
                }

                if (count > 0)
                {
                    source.next_input_byte += count;
                    source.bytes_in_buffer -= (size_t) count;
                }
            }

            JpegSource (const void* data, size_t sizeToRead, const std::function<bool()>& stop)
                : bytes (static_cast<const JOCTET*> (data))
                , size (sizeToRead)
                , shouldStop (stop)
            {
                info.err = jpeg_std_error (&errors);
                errors.error_exit = fail;
                errors.emit_message = message;
                errors.output_message = noOutput;
                info.client_data = this;

                source.init_source = start;
                source.fill_input_buffer = fill;
                source.skip_input_data = skip;
                source.resync_to_restart = jpeg_resync_to_restart;
                source.term_source = end;

                progress.progress_monitor = checkProgress;
            }
        };

        /** Reads the header, picks the scale, then the rows into pixels once it has given the size through
            makePixels. False on any failure or a stop; only plain data lives here, as longjmp may leave it at
            any point.
        */
        bool readJpeg (JpegSource& reader, int largestShownSide,
                       juce::Image::BitmapData* (*makePixels) (void*, int, int), void* context)
        {
            auto& info = reader.info;

            if (setjmp (reader.failure) != 0)
                return false;

            jpeg_create_decompress (&info);
            info.src = &reader.source;
            info.progress = &reader.progress;
            jpeg_read_header (&info, TRUE);

            if (! isAcceptedSize (info.image_width, info.image_height))
                return false;

            // The smallest eighth whose larger side still covers what is shown: the decoder then works on
            // a fraction of the blocks' coefficients and never holds the full picture.
            const auto larger = (int) std::max (info.image_width, info.image_height);
            const auto wanted = std::min (larger, largestShownSide);
            info.out_color_space = JCS_EXT_BGRA;
            info.scale_denom = 8;

            for (info.scale_num = 1; info.scale_num < 8; ++info.scale_num)
            {
                jpeg_calc_output_dimensions (&info);

                if ((int) std::max (info.output_width, info.output_height) >= wanted)
                    break;
            }

            jpeg_start_decompress (&info);

            if (info.output_components != 4)
                return false;

            auto* pixels = makePixels (context, (int) info.output_width, (int) info.output_height);

            if (pixels == nullptr || pixels->pixelStride != 4)
                return false;

            while (info.output_scanline < info.output_height)
            {
                JSAMPROW row = pixels->getLinePointer ((int) info.output_scanline);

                if (jpeg_read_scanlines (&info, &row, 1) != 1)
                    return false;
            }

            return true;
        }

        juce::Image decodeJpeg (const void* data, size_t size, const std::function<bool()>& shouldStop,
                                int largestShownSide)
        {
            JpegSource reader (data, size, shouldStop);
            Pixels pixels;
            const auto read = readJpeg (reader, largestShownSide, Pixels::make, &pixels);
            const auto width = (int) reader.info.image_width, height = (int) reader.info.image_height;
            jpeg_destroy_decompress (&reader.info);

            if (! read)
                return {};

            pixels.data.reset();
            return toShownSize (pixels.image, width, height, largestShownSide, shouldStop);
        }

        /** libwebp's incremental decoder, given the file a part at a time and asked to stop between parts;
            it scales while it decodes, so only the shown size is ever held.
        */
        juce::Image decodeWebp (const void* data, size_t size, const std::function<bool()>& shouldStop,
                                int largestShownSide)
        {
            constexpr size_t partSize = 16 * 1024;
            const auto* bytes = static_cast<const uint8_t*> (data);
            WebPDecoderConfig config;

            if (WebPInitDecoderConfig (&config) == 0 || WebPGetFeatures (bytes, size, &config.input) != VP8_STATUS_OK ||
                ! isAcceptedSize (config.input.width, config.input.height))
                return {};

            const auto shown = shownSize (config.input.width, config.input.height, largestShownSide);

            if (shown.getWidth() != config.input.width || shown.getHeight() != config.input.height)
            {
                config.options.use_scaling = 1;
                config.options.scaled_width = shown.getWidth();
                config.options.scaled_height = shown.getHeight();
            }

            auto image = makeImage (shown.getWidth(), shown.getHeight());
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            if (pixels.pixelStride != 4)
                return {};

            // Premultiplied B, G, R, A, as JUCE keeps ARGB in memory (little-endian).
            config.output.colorspace = MODE_bgrA;
            config.output.is_external_memory = 1;
            config.output.u.RGBA.rgba = pixels.data;
            config.output.u.RGBA.stride = pixels.lineStride;
            config.output.u.RGBA.size = (size_t) pixels.lineStride * (size_t) shown.getHeight();

            const std::unique_ptr<WebPIDecoder, decltype (&WebPIDelete)> decoder (WebPIDecode (nullptr, 0, &config),
                                                                                  WebPIDelete);

            if (decoder == nullptr)
                return {};

            for (size_t given = 0; given < size;)
            {
                if (shouldStop != nullptr && shouldStop())
                    return {};

                given = std::min (size, given + partSize);
                const auto status = WebPIUpdate (decoder.get(), bytes, given);

                if (status == VP8_STATUS_OK)
                    return image;

                if (status != VP8_STATUS_SUSPENDED)
                    return {};
            }

            return {};
        }
    } // namespace

    juce::Image decode (const void* data, size_t size, const std::function<bool()>& shouldStop, int largestShownSide)
    {
        if (data == nullptr || (shouldStop != nullptr && shouldStop()))
            return {};

        if (startsWith (data, size, "\x89PNG\r\n\x1a\n", 8))
        {
            const auto picture = decodePng (data, size, shouldStop);
            return toShownSize (picture, picture.getWidth(), picture.getHeight(), largestShownSide, shouldStop);
        }

        if (startsWith (data, size, "\xff\xd8\xff", 3))
            return decodeJpeg (data, size, shouldStop, largestShownSide);

        if (isWebp (data, size))
            return decodeWebp (data, size, shouldStop, largestShownSide);

        return {};
    }
} // namespace PictureDecoder
