#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the capture panel's arm area lies: the arm button, the automatic-send switch and its label, the
    title, the hint, the level meter and the recording dot, on a column centred in the panel.
*/
struct CapturePanelLayout
{
    juce::Rectangle<int> armButton, autoSendLabel, autoSendSwitch, title, hint, meter;
    juce::Rectangle<float> recordingDot;

    /** While recording the title, hint and meter move right of the red dot, in a width that fits
        the longest recording title.
    */
    static CapturePanelLayout forSize (int width, int height, bool recording);
};
