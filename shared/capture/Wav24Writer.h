#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Writes a mono or stereo 24-bit integer WAV file from float samples, converting each block in one pass.

    The file is byte for byte the one that JUCE's WAV writer makes from the same samples and format without
    metadata: the same fixed-size header, which turns RIFF into RF64 once the data passes 4 GB, written when
    the writer opens and again when it closes, and the same padding. Writer thread only.
*/
class Wav24Writer
{
public:
    /** Takes over the stream, which must be able to seek back to its start, and writes the header. */
    Wav24Writer (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int numChannels);

    /** Completes the header. */
    ~Wav24Writer();

    /** Appends frames of every channel, raising peak to the largest magnitude among them. False once a
        write has failed (usually a full disk): what reached the file keeps a valid header.
    */
    bool write (const float* const* channels, int frames, float& peak);

    /** Appends frames of silence. */
    bool writeSilence (int frames);

    int getNumChannels() const noexcept { return numChannels; }

    static constexpr int bitsPerSample = 24;

private:
    bool writeBlock (int frames);
    void writeHeader();
    void writeChunkHeader (const char* name, int size);

    std::unique_ptr<juce::OutputStream> output;
    const double sampleRate;
    const int numChannels;
    const int bytesPerFrame;
    juce::HeapBlock<char> block;
    juce::uint64 framesWritten = 0;
    juce::int64 headerPosition = 0;
    bool writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Wav24Writer)
};
