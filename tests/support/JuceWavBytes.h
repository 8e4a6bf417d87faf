#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** The bytes of the 24-bit WAV file that JUCE's own WAV writer makes from float channels, written in
    pieces of at most pieceFrames: what our capture files must match byte for byte.
*/
inline juce::MemoryBlock writeWithJuce (const std::vector<std::vector<float>>& channels, double sampleRate,
                                        int pieceFrames = 4096)
{
    juce::MemoryBlock bytes;
    const auto frames = channels.empty() ? 0 : (int) channels.front().size();

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (bytes, false), sampleRate, (unsigned int) channels.size(), 24, {}, 0));

        for (int done = 0; done < frames; done += pieceFrames)
        {
            std::vector<const float*> pointers;

            for (const auto& channel : channels)
                pointers.push_back (channel.data() + done);

            writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(),
                                          juce::jmin (pieceFrames, frames - done));
        }
    }

    return bytes;
}
