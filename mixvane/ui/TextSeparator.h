#pragma once

#include <juce_core/juce_core.h>

/** Two spaces, a middle dot and two spaces: what separates two facts on one line of the frame's texts. */
inline juce::String middleDotSeparator()
{
    return juce::String::fromUTF8 ("  \xc2\xb7  ");
}
