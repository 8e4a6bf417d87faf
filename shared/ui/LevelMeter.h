#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Two peak bars, left above right, on a -60..0 dB scale; red above -1 dBFS. The owner writes the levels
    (linear, 1.0 = full scale), decays them between frames and repaints; the meter holds nothing else.
*/
class LevelMeter final : public juce::Component
{
public:
    LevelMeter() = default;

    void paint (juce::Graphics& g) override;

    /** The part of the bar a level fills: 0 at -60 dB and below, 1 at full scale, more above it. */
    static float getFillFraction (float level);

    float levels[2] = { 0.0f, 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
