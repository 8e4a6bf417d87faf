#pragma once

#include <juce_core/juce_core.h>

/** A storage figure as the sending rules tell it: whole megabytes (at least 1) below a gigabyte,
    gigabytes with one decimal from one on.
*/
juce::String formatStorageSize (juce::int64 bytes);
