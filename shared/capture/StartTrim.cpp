#include "shared/capture/StartTrim.h"

#include "shared/capture/CaptureWavFormat.h"
#include "shared/capture/HostPositions.h"

#include <cmath>
#include <filesystem>

namespace
{
    struct DataChunk
    {
        juce::int64 offset = -1;
        juce::int64 size = 0;
        int blockAlign = 0;
    };

    juce::uint32 readLittleEndian32 (const char* bytes)
    {
        return juce::ByteOrder::littleEndianInt (bytes);
    }

    // RIFF/WAVE chunk walk: each chunk is a 4-byte id and a 4-byte little-endian size, padded to even.
    std::optional<DataChunk> findDataChunk (juce::FileInputStream& in)
    {
        const auto fileSize = in.getTotalLength();
        char header[12];

        if (in.read (header, 12) != 12 || std::memcmp (header, "RIFF", 4) != 0 ||
            std::memcmp (header + 8, "WAVE", 4) != 0)
            return {};

        DataChunk chunk;
        juce::int64 position = 12;

        while (position < fileSize)
        {
            char chunkHeader[8];

            if (! in.setPosition (position) || in.read (chunkHeader, 8) != 8)
                return {};

            const auto size = (juce::int64) readLittleEndian32 (chunkHeader + 4);

            if (std::memcmp (chunkHeader, "fmt ", 4) == 0)
            {
                char blockAlign[2];

                if (size < 16 || ! in.setPosition (position + 20) || in.read (blockAlign, 2) != 2)
                    return {};

                chunk.blockAlign = (int) juce::ByteOrder::littleEndianShort (blockAlign);
            }
            else if (std::memcmp (chunkHeader, "data", 4) == 0)
            {
                chunk.offset = position;
                chunk.size = std::min (size, fileSize - (position + 8));
                return chunk;
            }

            position += 8 + size + (size & 1);
        }

        return {};
    }

    // The whole frames that the file's data chunk holds, however long its header says it is.
    juce::int64 framesInFile (const juce::File& file)
    {
        juce::FileInputStream in (file);
        const auto chunk = in.openedOk() ? findDataChunk (in) : std::nullopt;
        return chunk.has_value() && chunk->blockAlign > 0 ? chunk->size / chunk->blockAlign : 0;
    }

    bool writeChunkHeader (juce::FileOutputStream& out, juce::int64 position, const char* id, juce::uint32 size)
    {
        return out.setPosition (position) && out.write (id, 4) && out.writeInt ((int) size);
    }

    // Replaces the target in one step; the target is never missing, even for a moment.
    bool replaceAtomically (const juce::File& source, const juce::File& target)
    {
        std::error_code error;
        std::filesystem::rename (source.getFullPathName().toStdString(), target.getFullPathName().toStdString(), error);
        return ! error;
    }
} // namespace

bool trimWavStartInPlace (const juce::File& file, juce::int64 frames)
{
    // The file lay on disk since it was written; one that is no longer a capture is sent as it is.
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        if (CaptureWavFormat::openCapture (formats, file) == nullptr)
            return false;
    }

    DataChunk chunk;

    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return false;

        const auto found = findDataChunk (in);

        if (! found.has_value() || found->blockAlign <= 0 || frames <= 0 || frames > found->size / found->blockAlign)
            return false;

        chunk = *found;
    }

    const auto junkBytes = frames * chunk.blockAlign;

    if (junkBytes < 8 || (junkBytes & 1) != 0 || junkBytes >= chunk.size)
        return false;

    juce::FileOutputStream out (file, 16384);

    if (! out.openedOk())
        return false;

    const auto written =
        writeChunkHeader (out, chunk.offset, "JUNK", (juce::uint32) (junkBytes - 8)) &&
        writeChunkHeader (out, chunk.offset + junkBytes, "data", (juce::uint32) (chunk.size - junkBytes));

    out.flush();
    return written && out.getStatus().wasOk();
}

bool trimWavStartByCopy (const juce::File& file, juce::int64 frames, int bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The copy is written in the file's own format, which JUCE's writer takes only within a capture's limits.
    auto reader = CaptureWavFormat::openCapture (formats, file);

    if (reader == nullptr)
        return false;

    // A file cut short after its header was written still claims its whole length, which JUCE's reader
    // takes as it is: like the trim in place, the copy holds only the frames the file has, never silence
    // for the rest (gigabytes of it for a file of a few hundred bytes).
    const auto length = std::min (reader->lengthInSamples, framesInFile (file));

    if (frames <= 0 || frames >= length)
        return false;

    const auto copy = file.getSiblingFile (file.getFileNameWithoutExtension() + " trimmed.wav");

    if (copy.exists() && ! copy.deleteFile())
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (copy, 32768);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), reader->sampleRate, reader->numChannels, bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        stream.reset();
        copy.deleteFile();
        return false;
    }

    stream.release(); // the writer owns it now

    const auto copied = writer->writeFromAudioReader (*reader, frames, length - frames);
    writer.reset();
    reader.reset();

    if (! copied)
    {
        copy.deleteFile();
        return false;
    }

    return replaceAtomically (copy, file);
}

void trimResultStart (CaptureEngine::Result& result, juce::int64 frames)
{
    result.samples -= frames;
    result.seconds = result.sampleRate > 0.0 ? (double) result.samples / result.sampleRate : 0.0;
    result.startTrimmed += frames;

    const auto samplesPerQuarter = result.bpm > 0.0 ? 60.0 / result.bpm * result.sampleRate : 0.0;
    std::vector<TimelinePoint> timeline;
    std::vector<double> timelinePpq;

    for (size_t i = 0; i < result.timeline.size(); ++i)
    {
        // An entry whose successor already reaches the new start no longer describes any frame.
        if (i + 1 < result.timeline.size() && result.timeline[i + 1].fileSample - frames <= 0)
            continue;

        auto point = result.timeline[i];
        auto ppq = i < result.timelinePpq.size() ? result.timelinePpq[i] : std::numeric_limits<double>::quiet_NaN();
        point.fileSample -= frames;

        if (point.fileSample < 0)
        {
            const auto moved = -point.fileSample;
            point.hostPosition = HostPositions::wrappingAdd (point.hostPosition, moved);

            if (samplesPerQuarter != 0.0)
                ppq += (double) moved / samplesPerQuarter;

            point.fileSample = 0;
        }

        timeline.push_back (point);
        timelinePpq.push_back (ppq);
    }

    result.timeline = std::move (timeline);
    result.timelinePpq = std::move (timelinePpq);

    // The engine's positions wrap on absurd host values; these sums continue them the same way.
    if (! result.timeline.empty())
    {
        const auto& first = result.timeline.front();
        result.timelineStartSamples = HostPositions::wrappingSubtract (first.hostPosition, first.fileSample);
    }
    else if (result.timelineStartSamples != HostPositions::unknown)
        result.timelineStartSamples = HostPositions::wrappingAdd (result.timelineStartSamples, frames);

    if (result.startTime != -1.0 && result.sampleRate > 0.0)
        result.startTime += (double) frames / result.sampleRate;
}
