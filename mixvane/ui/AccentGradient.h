#pragma once

#include "shared/ui/Palette.h"

/** The accent fill of the header's avatar and the footer's badge: accent at the top-left corner, the
    dark accent at the bottom-right one.
*/
inline juce::ColourGradient accentGradient (juce::Rectangle<float> area)
{
    return { Palette::accent, area.getTopLeft(), Palette::accentDark, area.getBottomRight(), false };
}
