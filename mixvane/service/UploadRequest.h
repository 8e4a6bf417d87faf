#pragma once

#include "mixvane/service/TrackTarget.h"
#include "mixvane/stems/StemUploadPlan.h"

#include <juce_core/juce_core.h>

#include <optional>

/** One capture to send as a new version of a track, with its stems when it has any. */
struct UploadRequest
{
    juce::File file; // the bounce WAV
    TrackTarget target;
    juce::String newTrackTitle; // the title of the track to create when target.trackId is empty
    int orderIndex = 0;
    juce::String notes;
    juce::String versionLabel; // for the views only
    std::optional<StemUploadPlan> stems;
    bool stemLimitExceeded = false; // for the views only
    bool automatic = false;

    // The account the take was recorded for: every step goes out only while it is the one signed in.
    // Empty for an upload of no account's take, which goes with whatever session there is.
    juce::String account;
    juce::String accountName;
};
