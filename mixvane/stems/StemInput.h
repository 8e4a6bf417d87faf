#pragma once

#include "mixvane/stems/StemRange.h"
#include "mixvane/stems/StemUploadPlan.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** One stem opened and named, ready to be written re-timed onto the bounce. */
struct StemInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    /** Unique, legal file name of the written stem, ending ".wav". */
    juce::String fileName;

    /** The entry's name inside the archive: the archive's folder + "/" + fileName. */
    juce::String entryPath;

    std::vector<StemRange> ranges;

    /** Output channels: the file's channel count clamped to 1 or 2. */
    int channels = 1;

    /** Size of the written sample data: channels x the bounce's samples x 3. */
    juce::int64 dataBytes = 0;

    /** Where the file's samples start when they are already what is written (24-bit PCM WAV with exactly
        the written channels), so they are copied as bytes; -1 when they must be converted.
    */
    juce::int64 rawDataOffset = -1;

    /** The stem's file, read directly when rawDataOffset is set. */
    juce::File file;
};

/** Opens the plan's stems in order, names them and works out where their samples go.

    A stem whose file is missing or unreadable is skipped and takes no name. usedNames seeds the unique
    naming, so a save can steer clear of names already in its folder; archives and estimates start empty.
*/
std::vector<StemInput> prepareStemInputs (const StemUploadPlan& plan, juce::AudioFormatManager& formats,
                                          juce::StringArray usedNames = {});
