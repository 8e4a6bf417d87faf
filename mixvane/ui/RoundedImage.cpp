/*
 * Clips to the rounded rectangle and scales the image to fill the area without distortion; the
 * saved state restores the clip and the resampling quality when the function returns.
 */
#include "mixvane/ui/RoundedImage.h"

void drawRoundedImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float cornerRadius)
{
    const juce::Graphics::ScopedSaveState savedState (g);

    juce::Path clip;
    clip.addRoundedRectangle (area, cornerRadius);
    g.reduceClipRegion (clip);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (image.isValid())
    {
        const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::fillDestination);
        g.drawImageTransformed (image, placement.getTransformToFit (image.getBounds().toFloat(), area));
    }
}
