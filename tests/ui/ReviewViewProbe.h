#pragma once

#include "mixvane/ui/ReviewView.h"

/** What tests and snapshots read and click inside a review card: its cells, tile, hint and buttons. The
    card's own interface stays what the capture panel needs.
*/
class ReviewViewProbe
{
public:
    explicit ReviewViewProbe (ReviewView& viewToProbe)
        : view (viewToProbe)
    {
    }

    /** Duration, Format and Peak, each with its caption and where it is drawn. */
    const auto& getCells() const noexcept { return view.cells; }

    const juce::String& getBadge() const noexcept { return view.badge; }
    juce::String getHint() const { return view.hintLabel.getText(); }
    bool isSendAllowed() const noexcept { return view.sendAllowed; }
    bool isPreviewPlaying() const noexcept { return view.previewPlaying; }

    juce::Label& getHintLabel() noexcept { return view.hintLabel; }
    IconButton& getPreviewButton() noexcept { return view.previewButton; }
    juce::TextButton& getDiscardButton() noexcept { return view.discardButton; }
    juce::TextButton& getSaveStemsButton() noexcept { return view.saveStemsButton; }

private:
    ReviewView& view;
};
