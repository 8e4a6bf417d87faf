#pragma once

#include "platform/Environment.h"

#include <juce_core/juce_core.h>

/** The captures folder: how its bounces are named and claimed, and how it is kept from growing. */
struct CapturesFolder
{
    /** "Velmora Mixvane " + local time + ".wav": the name of a bounce captured at that time. */
    static juce::String getCaptureFileName (juce::Time time);

    /** Creates a new, empty bounce file named after the time in the folder; empty when none could be. */
    static juce::File claimCaptureFile (const juce::File& folder, juce::Time time);

    /** Message thread: deletes take folders and bounce files of the captures folder older than 72 hours. */
    static void cleanOldCaptures (const Environment& environment);
};
