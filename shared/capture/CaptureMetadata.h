#pragma once

#include "shared/capture/TimelinePoint.h"
#include "shared/readers/JsonValue.h"

#include <vector>

/*  The capture metadata JSON that a finished capture leaves beside its WAV file ("master.json" of a take,
    each stem's "slot-<n>.json"). CaptureEngine::Result::toJson builds it; these read and write it.
    An unknown host position is null in the JSON.
*/

/** The value a host position is written as: null for an unknown one, else the integer. */
juce::var hostPositionToJson (juce::int64 position);

/** The host position a value of the JSON holds: unknown (the lowest int64) for null and for anything
    that is not a whole number within 64 bits.
*/
juce::int64 hostPositionFromJson (const JsonValue& value);

/** Metadata files are a few kilobytes (a timeline of at most 512 entries); a larger one is not read. */
inline constexpr juce::int64 maxCaptureMetadataBytes = 1024 * 1024;

/** Reads a metadata file; a missing value when it is missing, larger than maxCaptureMetadataBytes or not
    JSON. Files of earlier versions wrote an unknown position as -9223372036854775808, which reads as unknown.
*/
JsonValue readCaptureMetadata (const juce::File& file);

/** The file-sample and host-position pairs of a stem's metadata JSON. A value that is not an object, or a
    timeline entry whose positions are not known whole numbers, gives an empty timeline and complete false.
*/
std::vector<TimelinePoint> readStemTimeline (const JsonValue& json, bool& timelineComplete);

/** Writes the JSON as multi-line text with at most 15 decimal places, UTF-8 without a byte-order mark,
    replacing any earlier file. False when the file could not be written.
*/
bool writeCaptureMetadata (const juce::var& json, const juce::File& file);
