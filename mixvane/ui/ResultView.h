#pragma once

#include "mixvane/ui/ProgressTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The card of an upload: an icon, a title and a message, a progress bar with its percentage while the
    upload works, and up to three buttons. The capture panel sets its texts and answers its buttons.
*/
class ResultView final : public juce::Component
{
public:
    enum State
    {
        working = 0,
        done = 1,
        error = 2
    };

    ResultView();

    std::function<void()> onPrimary, onSecondary, onTertiary;

    /** State, title and message; the bar and its percentage show only while working, from 0. */
    void setState (int newState, const juce::String& title, const juce::String& message);

    /** The bar's fill and the percentage beside it, both within 0..1. */
    void setProgress (double fraction);

    /** Each button shows exactly when its text is not empty. */
    void setButtons (const juce::String& first, const juce::String& second, const juce::String& third);

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getState() const noexcept { return state; }
    juce::String getTitle() const { return titleLabel.getText(); }
    juce::String getMessage() const { return messageLabel.getText(); }
    juce::String getPercentText() const { return percentLabel.getText(); }
    double getProgress() const noexcept { return track.progress; }
    juce::TextButton& getButton (int index) noexcept { return buttons[(size_t) index]; }
    juce::Rectangle<float> getIconBounds() const noexcept { return iconBounds; }

private:
    int state = working;
    juce::Label titleLabel, messageLabel, percentLabel;
    ProgressTrack track;
    std::array<juce::TextButton, 3> buttons;
    juce::Rectangle<float> iconBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultView)
};
