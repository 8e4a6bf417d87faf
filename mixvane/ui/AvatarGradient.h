#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colour pair behind a name's initial, picked by its first character, from the area's top-left
    corner to its bottom-right corner. Every letter of the English alphabet has its pair in either case;
    anything else, an empty name included, gets the navy-to-accent pair.
*/
juce::ColourGradient avatarGradient (const juce::String& name, juce::Rectangle<float> area);
