#pragma once

#include "lanecast/LanecastProcessor.h"
#include "shared/ui/ClickFocusedField.h"
#include "shared/ui/EditorSizeLimits.h"
#include "shared/ui/LevelMeter.h"
#include "shared/ui/SwitchButton.h"
#include "shared/ui/VelmoraLookAndFeel.h"

/** The window of a Lanecast instance: names the stem, includes it in bounces or not, shows the host's track,
    whether the instance waits for, is connected to, armed with or recording with Mixvane, and the track's
    level. It may come and go at any time; the processor keeps working without it.
*/
class LanecastEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit LanecastEditor (LanecastProcessor& processor);
    ~LanecastEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Every 33 ms: follows the processor's names and flag, the link status and the meter. Public so that
        tests can drive it frame by frame.
    */
    void timerCallback() override;

    /** The line under the panel: what the instance does with Mixvane, and its dot's colour. */
    struct Status
    {
        juce::String text;
        juce::Colour colour;
    };

    static constexpr int width = 380;
    static constexpr int height = 320;

private:
    void refreshFromProcessor();
    void onStemNameReturnKey();
    void onStemNameFocusLost();
    void onIncludeClicked();
    void showStemName();
    Status getStatus() const;
    bool hasTrackColour() const;

    LanecastProcessor& processor;
    std::shared_ptr<VelmoraLookAndFeel> lookAndFeel;

    juce::ImageComponent logo;
    juce::Label stemNameLabel, trackLabel, includeLabel, statusLabel, hintLabel;
    ClickFocusedField stemNameField; // a stray key meant for the host must not rename the stem
    SwitchButton includeSwitch;
    LevelMeter meter;

    juce::Rectangle<float> wordmarkArea, panelArea, trackDotArea, statusDotArea;

    int lastChangeCounter = -1;
    juce::String shownStemName; // what the editor last put into the field; any other text is the user's
    float levelLeft = 0.0f;
    float levelRight = 0.0f;
    juce::Colour statusColour;

    EditorSizeLimits sizeLimits { width, height, width, height };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanecastEditor)
};
