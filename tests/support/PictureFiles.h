/*
 * Makes noisy test pictures in memory. encode picks jpeg or webp by Encoding, and both draw their
 * pixels from noise. Each returns the whole encoded file copied into a MemoryBlock, after
 * releasing the codec's own output buffer. Noise is seeded from the size, so the same width and
 * height give the same bytes on every call.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <webp/encode.h>

/** Picture files as phones and picture hosts send them: noisy, so that every part of the file holds
    pixels, in the encodings the decoder meets (baseline and progressive JPEG, lossy and lossless WebP).
*/
namespace PictureFiles
{
    enum class Encoding
    {
        baselineJpeg,
        progressiveJpeg,
        lossyWebp,
        losslessWebp
    };

    // Gives a name for test listings; the trailing empty string is reached only by a value outside
    // the four enumerators.
    inline const char* nameOf (Encoding encoding)
    {
        switch (encoding)
        {
            case Encoding::baselineJpeg:
                return "baselineJpeg";
            case Encoding::progressiveJpeg:
                return "progressiveJpeg";
            case Encoding::lossyWebp:
                return "lossyWebp";
            case Encoding::losslessWebp:
                return "losslessWebp";
        }

        return "";
    }

    /** Opaque R, G, B rows of seeded noise. */
    inline std::vector<unsigned char> noise (int width, int height, int channels)
    {
        // Seeded from the dimensions, so a 64 x 48 picture gets identical noise on every run.
        juce::Random random (width * 7919 + height);
        std::vector<unsigned char> pixels ((size_t) width * (size_t) height * (size_t) channels, 255);

        // Every byte starts at 255; with four channels the loop skips indices 3, 7, 11 and so on,
        // so alpha stays opaque.
        for (size_t i = 0; i < pixels.size(); ++i)
            if (channels == 3 || i % 4 != 3)
                pixels[i] = (unsigned char) random.nextInt (256);

        return pixels;
    }

    inline juce::MemoryBlock jpeg (int width, int height, bool progressive)
    {
        auto pixels = noise (width, height, 3);
        jpeg_compress_struct info {};
        jpeg_error_mgr errors {};
        info.err = jpeg_std_error (&errors);
        jpeg_create_compress (&info);

        unsigned char* output = nullptr;
        unsigned long size = 0;
        // libjpeg allocates the output buffer and fills in output and size as it writes, so both
        // are read only after jpeg_finish_compress.
        jpeg_mem_dest (&info, &output, &size);
        info.image_width = (JDIMENSION) width;
        info.image_height = (JDIMENSION) height;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults (&info);
        jpeg_set_quality (&info, 90, TRUE);

        if (progressive)
            jpeg_simple_progression (&info);

        jpeg_start_compress (&info, TRUE);

        while (info.next_scanline < info.image_height)
        {
            // Rows are packed at width * 3 bytes, so for width 10 the third row starts at byte 60.
            JSAMPROW row = pixels.data() + (size_t) info.next_scanline * (size_t) width * 3;
            jpeg_write_scanlines (&info, &row, 1);
        }

        jpeg_finish_compress (&info);
        jpeg_destroy_compress (&info);

        // The codec's buffer is copied and then freed with std::free, so the returned block alone
        // owns its bytes.
        juce::MemoryBlock file (output, size);
        std::free (output);
        return file;
    }

    inline juce::MemoryBlock webp (int width, int height, bool lossless)
    {
        const auto pixels = noise (width, height, 4);
        uint8_t* output = nullptr;
        // The stride is width * 4 because noise packs RGBA rows without padding; the lossy path
        // uses quality 90, the lossless one takes none.
        const auto size = lossless ? WebPEncodeLosslessRGBA (pixels.data(), width, height, width * 4, &output)
                                   : WebPEncodeRGBA (pixels.data(), width, height, width * 4, 90.0f, &output);
        juce::MemoryBlock file (output, size);
        WebPFree (output);
        return file;
    }

    inline juce::MemoryBlock encode (Encoding encoding, int width, int height)
    {
        switch (encoding)
        {
            case Encoding::baselineJpeg:
                return jpeg (width, height, false);
            case Encoding::progressiveJpeg:
                return jpeg (width, height, true);
            case Encoding::lossyWebp:
                return webp (width, height, false);
            case Encoding::losslessWebp:
                return webp (width, height, true);
        }

        return {};
    }
} // namespace PictureFiles
