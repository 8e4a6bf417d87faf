#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button with a small vector icon in front of its text, both centred as one block. */
class IconButton final : public juce::TextButton
{
public:
    enum Icon : int
    {
        none = 0,
        swap,
        play,
        pause,
        close,
        back,
        plus
    };

    IconButton() = default;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Draws the icon into a square, in the graphics context's current colour. */
    void drawIcon (juce::Graphics& g, juce::Rectangle<float> square) const;

    /** Where the icon and the text go for a button of this size and text width; the icon is empty for none. */
    struct Placement
    {
        juce::Rectangle<float> icon;
        juce::Rectangle<float> text;
    };

    static Placement place (int icon, float width, float height, float textWidth);

    int icon = none;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
