/*
 * Decodes WebP pictures for JUCE's image loading and never writes them. canUnderstand checks the
 * RIFF header, decodeImage reads the whole stream into memory, and decode asks libwebp for the
 * size, decodes straight into a new ARGB image's pixels, then premultiplies each pixel.
 */
#include "platform/WebpImageFormat.h"

#include <webp/decode.h>

juce::String WebpImageFormat::getFormatName()
{
    return "WebP";
}

bool WebpImageFormat::canUnderstand (juce::InputStream& input)
{
    // A RIFF container whose form type is "WEBP".
    char header[12] = {};
    // Twelve bytes: "RIFF", four size bytes, then "WEBP"; a shorter stream is never WebP.
    return input.read (header, 12) == 12 && std::memcmp (header, "RIFF", 4) == 0 &&
           std::memcmp (header + 8, "WEBP", 4) == 0;
}

bool WebpImageFormat::usesFileExtension (const juce::File& file)
{
    return file.hasFileExtension ("webp");
}

juce::Image WebpImageFormat::decodeImage (juce::InputStream& input)
{
    juce::MemoryBlock file;
    input.readIntoMemoryBlock (file);
    return decode (file.getData(), file.getSize());
}

bool WebpImageFormat::writeImageToStream (const juce::Image&, juce::OutputStream&)
{
    return false;
}

juce::Image WebpImageFormat::decode (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    int width = 0, height = 0;

    // A header that fails to parse, or a zero or negative dimension, gives an invalid image.
    if (data == nullptr || WebPGetInfo (bytes, size, &width, &height) == 0 || width <= 0 || height <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        // libwebp writes four bytes a pixel into this memory, so any other stride would misplace
        // pixels.
        if (pixels.pixelStride != 4)
            return {};

        // JUCE keeps ARGB pixels as B, G, R, A bytes in memory (little-endian), with premultiplied alpha.
        const auto bufferSize = (size_t) pixels.lineStride * (size_t) height;

        if (WebPDecodeBGRAInto (bytes, size, pixels.data, bufferSize, pixels.lineStride) == nullptr)
            return {};

        // libwebp's output has straight alpha; without this pass, translucent pixels would draw
        // too bright.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }

    return image;
}
