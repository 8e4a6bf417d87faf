#pragma once

#include <juce_core/juce_core.h>

/** The exact size of a stems archive before it is written. */
struct StemZipEstimate
{
    /** The stems whose files could be opened. */
    juce::int64 stemCount = 0;

    /** The archive's size in bytes, exact to the byte. */
    juce::int64 zipBytes = 0;
};
