#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An on/off pill: a 44 x 26 track centred in the button with a white knob that jumps with the state. */
class SwitchButton final : public juce::ToggleButton
{
public:
    SwitchButton();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** The track's colour: accent when on, grey when off, a little darker under the mouse. */
    static juce::Colour getTrackColour (bool on, bool highlighted);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
};
