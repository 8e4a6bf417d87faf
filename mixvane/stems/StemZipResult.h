#pragma once

#include <juce_core/juce_core.h>

/** The outcome of writing a stems archive or saving the stems into a folder. */
struct StemZipResult
{
    /** The archive written; empty for a save and after a failure. */
    juce::File zipFile;

    /** The folder written; empty for an archive and after a failure. */
    juce::File folder;

    /** Stems written. */
    int count = 0;

    /** A sentence for the user; empty on success. */
    juce::String error;
};
