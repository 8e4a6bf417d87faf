#pragma once

#include "platform/FontFallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The look of both plug-ins' editors: the light palette, DM Sans in four weights (falling back to the
    system's typefaces for the characters it lacks), rounded buttons and text fields. One instance per plug-in module,
   shared by its open editors (see sharedLookAndFeel).
*/
class VelmoraLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    VelmoraLookAndFeel();
    ~VelmoraLookAndFeel() override;

    /** A font of the default sans-serif name gets the DM Sans file its style name asks for. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    /** The fill of a button: darker when pressed (which wins over hovered), faded when disabled. */
    static juce::Colour getButtonFill (juce::Colour background, bool highlighted, bool down, bool enabled);

    /** Half the height, at most 8: short buttons become pills. */
    static float getButtonCornerRadius (float height);

    /** Red, green and blue multiplied by the factor and truncated; alpha kept. */
    static juce::Colour scaleBrightness (juce::Colour colour, double factor);

    /** Alpha multiplied by the factor and rounded. */
    static juce::Colour scaleAlpha (juce::Colour colour, float factor);

private:
    std::shared_ptr<FontFallback> fallback;
    juce::Typeface::Ptr regular, medium, semiBold, bold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraLookAndFeel)
};

/** The module's look and feel while any editor holds it; the next editor after the last one makes a new one. */
std::shared_ptr<VelmoraLookAndFeel> sharedLookAndFeel();
