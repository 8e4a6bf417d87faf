#pragma once

#include "mixvane/stems/StemUploadPlan.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <optional>

/** Stem files with known contents, and a reader for what the stems code writes, for the stems tests. */
namespace StemTestFiles
{
    /** How a test stem is stored: 24-bit and 16-bit integer or 32-bit float, any channel count. */
    struct StemFormat
    {
        int channels = 2;
        int bits = 24;

        bool isFloat() const noexcept { return bits == 32; }
    };

    /** What a stem holds at file sample s, as the 24-bit value it must become. In 24-bit stems the value
        names its own sample (s + 1 on even channels, negated on odd ones), so a written sample tells
        which stem sample it came from; zero is silence.
    */
    inline int expectedValue24 (StemFormat format, juce::int64 sample, int channel)
    {
        const auto sign = channel % 2 == 0 ? 1 : -1;

        if (format.bits == 24)
            return sign * (int) (sample % 8'000'000 + 1);

        if (format.bits == 16)
            return sign * (int) (sample % 30'000 + 1) * 256;

        const auto value = (float) (sample % 1000 - 500) / 400.0f; // reaches past full scale on purpose
        return juce::roundToInt (juce::jlimit (-1.0f, 1.0f, value) * 8388607.0f);
    }

    /** The stem sample a written 24-bit sample of channel 0 came from, for 24-bit stems; none for silence. */
    inline std::optional<juce::int64> sourceSampleOf (int value24)
    {
        if (value24 == 0)
            return std::nullopt;

        return (juce::int64) value24 - 1;
    }

    inline void writeStem (const juce::File& file, StemFormat format, juce::int64 length, double sampleRate = 48000.0)
    {
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) format.channels, format.bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();

        constexpr int block = 4096;
        std::vector<std::vector<int>> channels ((size_t) format.channels, std::vector<int> (block));
        std::vector<const int*> pointers;

        for (auto& channel : channels)
            pointers.push_back (channel.data());

        for (juce::int64 offset = 0; offset < length; offset += block)
        {
            const auto frames = (int) std::min<juce::int64> (block, length - offset);

            for (int channel = 0; channel < format.channels; ++channel)
            {
                for (int frame = 0; frame < frames; ++frame)
                {
                    const auto value = expectedValue24 (format, offset + frame, channel);

                    if (format.isFloat())
                    {
                        const auto floatValue = (float) ((juce::int64) (offset + frame) % 1000 - 500) / 400.0f;
                        std::memcpy (&channels[(size_t) channel][(size_t) frame], &floatValue, sizeof (float));
                    }
                    else
                    {
                        channels[(size_t) channel][(size_t) frame] = value * 256; // left-aligned 32 bits
                    }
                }
            }

            ASSERT_TRUE (writer->write (pointers.data(), frames));
        }
    }

    /** A written stem read back: its format fields and every sample as a 24-bit value. */
    struct WrittenStem
    {
        double sampleRate = 0;
        int channels = 0;
        int bits = 0;
        std::vector<std::vector<int>> samples;
    };

    inline WrittenStem readWrittenStem (std::unique_ptr<juce::InputStream> stream)
    {
        WrittenStem written;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

        if (reader == nullptr)
            return written;

        written.sampleRate = reader->sampleRate;
        written.channels = (int) reader->numChannels;
        written.bits = (int) reader->bitsPerSample;
        written.samples.assign ((size_t) written.channels, std::vector<int> ((size_t) reader->lengthInSamples));

        std::vector<int*> pointers;

        for (auto& channel : written.samples)
            pointers.push_back (channel.data());

        if (reader->lengthInSamples > 0)
            reader->read (pointers.data(), written.channels, 0, (int) reader->lengthInSamples, false);

        for (auto& channel : written.samples)
            for (auto& sample : channel)
                sample >>= 8;

        return written;
    }

    inline WrittenStem readWrittenStem (const juce::File& file)
    {
        return readWrittenStem (file.createInputStream());
    }

    /** A stem of the plan. */
    inline StemPlanEntry entry (const juce::File& file, const juce::String& name,
                                juce::int64 timelineStart = std::numeric_limits<juce::int64>::min(),
                                std::vector<TimelinePoint> timeline = {})
    {
        return { file, name, timelineStart, std::move (timeline) };
    }

    /** The host position of a file sample under a timeline: the last point at or before the sample decides.
        Worked out here on its own, so the tests check the stems code against it.
    */
    inline juce::int64 hostPositionOf (const std::vector<TimelinePoint>& timeline, juce::int64 sample)
    {
        auto point = timeline.front();

        for (const auto& next : timeline)
            if (next.fileSample <= sample)
                point = next;

        return point.hostPosition + sample - point.fileSample;
    }
} // namespace StemTestFiles
