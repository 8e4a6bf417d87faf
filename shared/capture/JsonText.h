#pragma once

#include <juce_core/juce_core.h>

/** Parses JSON text that came from outside the process (a service answer, a file another process wrote).

    JUCE's parser recurses once per nesting level and gathers integers into 64 bits unchecked, so text
    nested deeper than maxJsonNesting gives a void var instead of exhausting the thread's stack, and an
    integer beyond 64 bits reads as null instead of overflowing.
*/
juce::var parseJsonText (const juce::String& text);

inline constexpr int maxJsonNesting = 256;
