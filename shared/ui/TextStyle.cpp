/*
 * Maps text style numbers to fonts and applies them to labels; every style is just a height and a
 * weight name on the default sans-serif typeface.
 */
#include "shared/ui/TextStyle.h"

juce::Font fontForStyle (int style)
{
    switch (style)
    {
        case TextStyle::largeTitle:
            return makeFont (24.0f, "Bold");
        case TextStyle::title:
            return makeFont (18.0f, "Bold");
        case TextStyle::heading:
            return makeFont (15.0f, "Bold");
        case TextStyle::emphasis:
            return makeFont (14.0f, "SemiBold");
        case TextStyle::caption:
            return makeFont (12.0f, "Regular");
        case TextStyle::footnote:
            return makeFont (11.0f, "Regular");
        case TextStyle::body:
        case TextStyle::bodySecondary:
        // body and bodySecondary share this font, and any number outside the enum falls here too.
        default:
            return makeFont (13.0f, "Regular");
    }
}

juce::Font makeFont (float height, const char* style)
{
    // The weight name travels as the font's style, to be resolved when the typeface is looked up.
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), style, height);
}

void styleLabel (juce::Label& label, int style, juce::Colour colour, juce::Justification justification)
{
    label.setFont (fontForStyle (style));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
    // With no border the text fills the label's whole bounds.
    label.setBorderSize (juce::BorderSize<int> (0));
    // Neither the label nor its children take clicks, so they reach the component beneath.
    label.setInterceptsMouseClicks (false, false);
}
