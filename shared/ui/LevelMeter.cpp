/*
 * Draws one rounded bar per channel, a track in the separator colour with a fill whose length
 * follows the level in decibels, in red once the level passes the clip threshold.
 */
#include "shared/ui/LevelMeter.h"

#include "shared/ui/Palette.h"

#include <cmath>

namespace
{
    constexpr float floorDb = -60.0f;
    constexpr float clipDb = -1.0f;
    constexpr float barGap = 4.0f;

    float toDecibels (float level)
    {
        // Zero, negative levels and anything below -60 dB all map to the floor, so log10 never
        // sees a value of 0 or less.
        return level > 0.0f ? juce::jmax (20.0f * std::log10 (level), floorDb) : floorDb;
    }
} // namespace

float LevelMeter::getFillFraction (float level)
{
    // Example: 0.1 is -20 dB, giving (-20 + 60) / 60 ≈ 0.667; 2.0 is about +6 dB, giving about
    // 1.1.
    return (toDecibels (level) - floorDb) / -floorDb;
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    auto area = getLocalBounds().toFloat();
    // The two bars share the height left after one gap, and the radius of half a bar's height
    // makes them pills.
    const auto barHeight = ((float) getHeight() - barGap) / 2.0f;
    const auto radius = barHeight / 2.0f;

    // A level above full scale is cut at the meter's edge.
    g.reduceClipRegion (getLocalBounds());

    for (const auto level : levels)
    {
        const auto bar = area.removeFromTop (barHeight);
        area.removeFromTop (barGap);

        g.setColour (Palette::separator);
        g.fillRoundedRectangle (bar, radius);

        const auto fraction = getFillFraction (level);

        // A level at the floor draws the track alone.
        if (fraction > 0.0f)
        {
            g.setColour (toDecibels (level) > clipDb ? Palette::red : Palette::accent);
            g.fillRoundedRectangle (bar.withWidth (juce::jmax (width * fraction, 0.0f)), radius);
        }
    }
}
