#pragma once

#include "mixvane/ui/CommentsPanel.h"
#include "mixvane/ui/LanecastPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The right-hand card of the main page, beside the capture panel while it is idle, armed or recording:
    the linked track's comments and the live stems under two tabs, and a status line for short messages.
*/
class SidePanel final : public juce::Component, private juce::Timer
{
public:
    SidePanel (AccountScope& accountScope, LanecastLink::MixSide& link, const Clock& clock);

    /** The linked track's comments; the editor wires and feeds them. */
    CommentsPanel comments;

    /** Shows a message on the status line for 4000 ms, unless a newer one replaces it. */
    void showStatus (const juce::String& text);

    static constexpr int statusMilliseconds = 4000;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // For tests and snapshots.
    LanecastPanel& getStems() noexcept { return stems; }
    juce::TextButton& getCommentsTab() noexcept { return commentsTab; }
    juce::TextButton& getStemsTab() noexcept { return stemsTab; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    bool isStemsSelected() const noexcept { return stemsSelected; }
    void selectTab (bool stemsTabSelected);

    /** A tab's width for its text: the text in SemiBold 14, rounded up, plus 24. */
    static int tabWidth (const juce::String& text);

private:
    LanecastPanel stems;
    juce::TextButton commentsTab, stemsTab;
    juce::Label statusLabel;
    bool stemsSelected = false;
    juce::Rectangle<float> tabStrip;

    // Clears the status line. A timer of the panel's own, so that nothing outlives the panel or the module.
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidePanel)
};
