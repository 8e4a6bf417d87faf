#pragma once

#include <juce_graphics/juce_graphics.h>

/** Reads WebP pictures, which JUCE's own image formats cannot decode. Reading only. */
class WebpImageFormat final : public juce::ImageFileFormat
{
public:
    WebpImageFormat() = default;

    juce::String getFormatName() override;
    bool canUnderstand (juce::InputStream& input) override;
    bool usesFileExtension (const juce::File& file) override;
    juce::Image decodeImage (juce::InputStream& input) override;
    bool writeImageToStream (const juce::Image& sourceImage, juce::OutputStream& destStream) override;

    /** Decodes a whole WebP file in memory; an invalid image when it is not one. */
    static juce::Image decode (const void* data, size_t size);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebpImageFormat)
};
