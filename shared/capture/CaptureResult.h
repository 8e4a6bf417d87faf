#pragma once

#include "shared/capture/TimelinePoint.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

/** The record of a finished (or failed) capture: its file, format, where it stands on the host's timeline
    and how it was detected. The capture engine publishes it as CaptureEngine::Result.
*/
struct CaptureResult
{
    juce::File file;
    int captureNumber = 0;
    int offlinePassesAtStart = 0;
    double seconds = 0.0;
    float peak = 0.0f;
    double sampleRate = 0.0;
    int channels = 0;
    int bitsPerSample = 24;
    bool offline = false;
    juce::int64 samples = 0;
    double startTime = -1.0;
    juce::int64 timelineStartSamples = std::numeric_limits<juce::int64>::min();
    bool droppedAudio = false;
    juce::int64 droppedSamples = 0; // frames of the dropped blocks
    juce::String error;
    std::vector<TimelinePoint> timeline;
    std::vector<double> timelinePpq;
    double bpm = 0.0;
    bool timelineComplete = true;
    juce::int64 startTrimmed = 0;
    juce::int64 blocks = 0;
    juce::int64 blocksWithoutPosition = 0;
    juce::String detectedBy;
    double renderSpeed = 0.0;

    /** The capture metadata JSON object; defined with the metadata code. */
    juce::var toJson() const;
};
