#pragma once

#include "shared/capture/CaptureEngine.h"

/** Writes the bounce's "master.json" into its take folder: the capture's metadata JSON with
    "plugin": "Velmora Mixvane" as its last member, in multi-line form (CRLF line ends), replacing any
    earlier file. False when it could not be written.
*/
bool writeMasterJson (const CaptureEngine::Result& result, const juce::File& takeFolder);
