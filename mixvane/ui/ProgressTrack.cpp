/*
 * Paints a rounded track across the whole bounds, then a fill from the left whose width follows
 * progress.
 */
#include "mixvane/ui/ProgressTrack.h"

void ProgressTrack::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto radius = bounds.getHeight() / 2.0f;

    g.setColour (Palette::separator);
    g.fillRoundedRectangle (bounds, radius);

    if (progress > 0.0)
    {
        g.setColour (fillColour);
        // Width 200, height 6, progress 0.01: 2 pixels widens to 6, a round dot.
        g.fillRoundedRectangle (
            bounds.withWidth (juce::jmax ((float) progress * bounds.getWidth(), bounds.getHeight())), radius);
    }
}
