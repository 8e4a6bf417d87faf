#pragma once

#include "shared/capture/CaptureEngine.h"

/*  Shortening a finished bounce so that it begins where its stems begin. */

/** Turns the first frames of the WAV's data chunk into a "JUNK" chunk without moving the rest of the file.
    False, with the file unchanged, when the file is not a plain RIFF/WAVE or the byte count is odd, under 8
    or not below the data size.
*/
bool trimWavStartInPlace (const juce::File& file, juce::int64 frames);

/** Copies the WAV from the given frame on into "<name> trimmed.wav" and moves that over the file in one
    step. A failed copy leaves no copy behind; a failed move leaves the copy beside the unchanged file.
*/
bool trimWavStartByCopy (const juce::File& file, juce::int64 frames, int bitsPerSample);

/** Updates a record whose file lost its first frames: length, start positions and timeline. */
void trimResultStart (CaptureEngine::Result& result, juce::int64 frames);
