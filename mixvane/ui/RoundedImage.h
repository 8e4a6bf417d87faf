#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws a picture so that it covers the rounded area, keeping its aspect ratio and cutting the longer sides
    (covers and avatars); a radius of half the width gives a circle. An invalid image draws nothing.
*/
void drawRoundedImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float cornerRadius);
