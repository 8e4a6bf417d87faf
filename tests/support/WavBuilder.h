#pragma once

#include <juce_core/juce_core.h>

/** A 24-bit integer PCM WAV built byte by byte, so that a test controls every field and chunk, also those
    that no capture writes. Frame f of channel c holds the value f + 1 + 100000 c, so any shift of the audio
    shows.
*/
struct WavBuilder
{
    juce::uint32 sampleRate = 48000;
    int channels = 2;
    int frames = 100;
    juce::MemoryBlock chunkBeforeData; // a complete extra chunk, header included
    juce::int64 declaredDataExtra = 0; // bytes the data header claims beyond what is written
    bool extensible = false;           // WAVE_FORMAT_EXTENSIBLE with channelMask, as multichannel files are
    juce::uint32 channelMask = 0;

    // Counted in 64 bits: files with tens of thousands of channels keep the low 24 bits without overflow.
    static int rampValue (juce::int64 frame, int channel)
    {
        return (int) (juce::uint32) (frame + 1 + 100000 * (juce::int64) channel);
    }

    juce::MemoryBlock build() const
    {
        const auto blockAlign = channels * 3;

        juce::MemoryOutputStream body;
        body.write ("WAVE", 4);
        body.write ("fmt ", 4);
        body.writeInt (extensible ? 40 : 16);
        body.writeShort (extensible ? (short) 0xfffe : (short) 1);
        body.writeShort ((short) channels);
        body.writeInt ((int) sampleRate);
        body.writeInt ((int) (sampleRate * (juce::uint32) blockAlign));
        body.writeShort ((short) blockAlign);
        body.writeShort (24);

        if (extensible)
        {
            // cbSize, valid bits, the mask, and the PCM sub-format's GUID.
            body.writeShort (22);
            body.writeShort (24);
            body.writeInt ((int) channelMask);
            body.write ("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
        }
        body.write (chunkBeforeData.getData(), chunkBeforeData.getSize());
        body.write ("data", 4);
        body.writeInt ((int) (frames * blockAlign + declaredDataExtra));

        for (int frame = 0; frame < frames; ++frame)
        {
            for (int channel = 0; channel < channels; ++channel)
            {
                const auto value = rampValue (frame, channel);
                const char bytes[3] = { (char) (value & 0xff), (char) ((value >> 8) & 0xff),
                                        (char) ((value >> 16) & 0xff) };
                body.write (bytes, 3);
            }
        }

        juce::MemoryOutputStream file;
        file.write ("RIFF", 4);
        file.writeInt ((int) body.getDataSize());
        file << body.getMemoryBlock();
        return file.getMemoryBlock();
    }
};
