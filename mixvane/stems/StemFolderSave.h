#pragma once

#include "mixvane/stems/StemUploadPlan.h"
#include "mixvane/stems/StemZipResult.h"

#include <functional>

/** Saves the stems as separate 24-bit WAV files, re-timed onto the bounce, into a folder the user chose.

    Runs on a background thread of its own. The folder and any missing parents are created. Files that
    were in the folder before are never overwritten: a stem whose name is taken gets the next free one.
    On a failure or a cancel (the progress function returning false, checked after every block of
    65,536 frames) the save removes exactly what it wrote, and the folders it created when they are empty.
*/
StemZipResult saveStemFilesToFolder (const StemUploadPlan& plan, const juce::File& folder,
                                     const std::function<bool (double)>& progress);
