#pragma once

#include <juce_core/juce_core.h>

/** The outcome of one presigned PUT. It succeeded when error is empty and status is 200 to 299. */
struct PutResult
{
    int status = 0;     // the storage's HTTP status; 0 when no answer was read
    juce::String error; // a sentence for the user; empty on success and on cancel
    bool cancelled = false;
};
