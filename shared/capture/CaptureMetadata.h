#pragma once

#include "shared/capture/TimelinePoint.h"

#include <vector>

/*  The capture metadata JSON that a finished capture leaves beside its WAV file ("master.json" of a take,
    each stem's "slot-<n>.json"). CaptureEngine::Result::toJson builds it; these read and write it.
*/

/** The file-sample and host-position pairs of a stem's metadata JSON. A value that is not an object, or a
    timeline entry whose positions are not finite numbers, gives an empty timeline and complete false.
*/
std::vector<TimelinePoint> readStemTimeline (const juce::var& json, bool& timelineComplete);

/** Writes the JSON as multi-line text with at most 15 decimal places, UTF-8 without a byte-order mark,
    replacing any earlier file. False when the file could not be written.
*/
bool writeCaptureMetadata (const juce::var& json, const juce::File& file);
