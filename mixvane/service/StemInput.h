#pragma once

#include "mixvane/service/StemRange.h"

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
};
