#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/ui/Palette.h"

/** A thin rounded progress bar; a small positive progress still shows as a dot as wide as the bar is high. */
class ProgressTrack final : public juce::Component
{
public:
    ProgressTrack() = default;

    void paint (juce::Graphics& g) override;

    /** 0 to 1; the owner sets it and repaints. */
    double progress = 0.0;
    juce::Colour fillColour = Palette::accent;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressTrack)
};
