#pragma once

#include "mixvane/stems/StemUploadPlan.h"
#include "mixvane/stems/StemZipEstimate.h"
#include "mixvane/stems/StemZipResult.h"

#include <functional>

/** The stems of a bounce packed as one stored ZIP archive, each re-timed onto the bounce.

    buildStemArchive runs as a job on the network pool. The progress function (may be empty) gets the
    fraction done after every block of 65,536 frames and returns false to stop: the job then returns
    "Cancelled." within one block and leaves no archive behind. The estimate and the size text are
    for the message thread and write nothing.
*/

/** Archives larger than this are refused: it keeps every size and offset within the ZIP's 32 bits. */
constexpr juce::int64 maximumStemZipBytes = 4'000'000'000;

StemZipResult buildStemArchive (const StemUploadPlan& plan, const std::function<bool (double)>& progress);

/** The stems that can be opened and the archive's exact size; opens every stem file, writes nothing. */
StemZipEstimate estimateStemZip (const StemUploadPlan& plan);

/** A byte count as the user reads it: "999 MB" below a gigabyte, "4.1 GB" from one on. */
juce::String formatStemZipSize (juce::int64 bytes);
