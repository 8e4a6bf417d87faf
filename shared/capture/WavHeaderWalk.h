#pragma once

#include <juce_core/juce_core.h>

/** Walks the chunks of a RIFF or RF64 WAVE header as JUCE's WAV reader does, before that reader sees the
    file, and tells whether the header is one it may read.

    JUCE builds a channel layout from a format chunk before any check of ours can see the reader, and a
    layout of more than 128 channels is undefined behaviour there; it adds an RF64 data size to its position
    without a check; and it reads every chunk header straight from the file, so a file of millions of empty
    chunks holds its caller for a minute. The walk reads the header through a window of windowBytes, and a
    header of more than maximumChunks chunks is refused: no file of ours has more than a few.
*/
namespace WavHeaderWalk
{
    inline constexpr int maximumChunks = 256;
    inline constexpr int windowBytes = 4096;

    /** True when every format chunk names from one to mostChannels channels (there is at least one), an
        RF64 data size lies within the file, and the header has at most maximumChunks chunks. The stream
        is read from its current position and left anywhere.
    */
    bool isReadable (juce::InputStream& file, int mostChannels);
} // namespace WavHeaderWalk
