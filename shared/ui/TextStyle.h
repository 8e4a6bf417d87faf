#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The eight text styles of the editors; each is a DM Sans weight and a height. */
namespace TextStyle
{
    enum : int
    {
        largeTitle = 0,
        title,
        heading,
        emphasis,
        body,
        bodySecondary,
        caption,
        footnote
    };
} // namespace TextStyle

/** The font of a TextStyle value; any other value gives the body font, "Regular" 13. */
juce::Font fontForStyle (int style);

/** The default sans-serif typeface with a DM Sans weight name ("Regular", "Medium", "SemiBold", "Bold");
    VelmoraLookAndFeel turns the name into the embedded file when the text is drawn.
*/
juce::Font makeFont (float height, const char* style);

/** Gives a label its style, colour and justification, no border, and lets clicks pass to what lies beneath. */
void styleLabel (juce::Label& label, int style, juce::Colour colour, juce::Justification justification);
