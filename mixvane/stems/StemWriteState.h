#pragma once

#include "mixvane/stems/StemInput.h"

#include <functional>

/** The working memory and progress of one archive or save, shared by all of its stems.

    Memory stays the same whatever the bounce's length: two blocks of samples and one block of output
    bytes. The progress function gets the fraction done after every block and returns false to stop.
*/
class StemWriteState
{
public:
    StemWriteState (juce::int64 bounceSamples, int stemCount, std::function<bool (double)> progressFunction);

    static constexpr int blockFrames = 65536;

private:
    friend bool writeStemData (StemWriteState&, StemInput&, const std::function<void (const void*, size_t)>&);

    const juce::int64 samples;
    const double work;
    juce::int64 done = 0;
    std::function<bool (double)> progress;
    juce::HeapBlock<int> left { (size_t) blockFrames }, right { (size_t) blockFrames };
    juce::HeapBlock<juce::uint8> output { (size_t) blockFrames * 2 * 3 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemWriteState)
};

/** Size of the header that writeWavHeader24 makes. */
constexpr size_t stemWavHeaderBytes = 44;

/** The largest sample data of a written stem: header and data must stay within the WAV's 32-bit sizes. */
constexpr juce::int64 maximumWavDataBytes = 0xffffffffLL - (juce::int64) stemWavHeaderBytes;

/** The 44-byte header of a 24-bit PCM WAV file; empty when dataBytes is negative or does not fit the
    format's 32-bit size fields.
*/
juce::MemoryBlock writeWavHeader24 (int channels, double sampleRate, juce::int64 dataBytes);

/** Hands the stem, header first, then re-timed 24-bit frames block by block, to the sink.
    Returns false when the progress function stopped it or the header cannot describe the stem.
*/
bool writeStemData (StemWriteState& state, StemInput& input, const std::function<void (const void*, size_t)>& sink);
