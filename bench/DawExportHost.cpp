/*
 * Simulates a DAW's offline export for benchmarks and then checks what was written. Each track
 * owns a generated 24-bit stereo WAV region held in memory, looped along the song, plus a decoded
 * float copy of it. render mixes the tracks through their plug-ins into a mixdown file, reading
 * each region through its WAV reader. renderPrepared feeds the pre-decoded regions straight to the
 * plug-ins, optionally copies every block into rings, and records the render thread's CPU use.
 * copyIntoRings times the ring copies alone. Every render is bracketed by beginOfflineRender and
 * endOfflineRender, which share the play head's position, and every track reuses the same
 * trackBuffer storage. The compare functions check a file sample for sample against a track's
 * looped region or against another file.
 */
#include "bench/DawExportHost.h"

#include <sys/resource.h>

namespace
{
    // Each track plays a region of a little over four seconds, looped: its length is no multiple of a block,
    // so a lost or repeated block anywhere in a capture shows as wrong samples.
    constexpr int regionFrames = 4 * 48000 + 331;
    constexpr int channelCount = 2;
    constexpr int bitsPerSample = 24;
    // The comparison reads 65536 frames per channel at a time, which caps each of its two scratch
    // buffers at 2 × 65536 ints however long the song is.
    constexpr int compareChunkFrames = 65536;

    // The calling thread's use of the processor so far (the bench runs on Linux only).
    DawExportHost::RenderThreadUse getThreadUse()
    {
        rusage usage {};
        // ru_nvcsw counts voluntary context switches and ru_nivcsw involuntary ones; they fill
        // RenderThreadUse's waits and preemptions, after the user plus system CPU seconds.
        getrusage (RUSAGE_THREAD, &usage);

        const auto seconds = [] (const timeval& time) { return (double) time.tv_sec + (double) time.tv_usec / 1.0e6; };
        return { seconds (usage.ru_utime) + seconds (usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw };
    }

    // The second argument hands the stream to the reader, or has it deleted if opening fails, so
    // the caller gives up the raw pointer either way; the result is null when the stream holds no
    // readable WAV.
    std::unique_ptr<juce::AudioFormatReader> makeReader (juce::InputStream* stream)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (stream, true));
    }

    // The writer takes the stream only when it was created; otherwise the unique_ptr frees the
    // stream on return and null comes back, which render checks before looping.
    std::unique_ptr<juce::AudioFormatWriter> makeWriter (std::unique_ptr<juce::OutputStream> stream)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), DawExportHost::sampleRate, (unsigned int) channelCount, bitsPerSample, {}, 0));

        if (writer != nullptr)
            stream.release(); // now owned by the writer

        return writer;
    }

    // Half-scale noise on the 24-bit grid, different on every track and channel.
    juce::MemoryBlock makeRegionFile (int seed)
    {
        juce::MemoryBlock file;
        // The stream overwrites the block rather than appending. Resetting the writer at the end
        // finishes the WAV header inside the block before it is returned.
        auto writer = makeWriter (std::make_unique<juce::MemoryOutputStream> (file, false));
        juce::Random random (seed);
        std::vector<int> left ((size_t) regionFrames), right ((size_t) regionFrames);

        for (size_t frame = 0; frame < (size_t) regionFrames; ++frame)
        {
            // nextInt (1 << 23) gives 0 to 8388607, so the value spans -4194304 to 4194303, half
            // the 24-bit range. Multiplying by 256 left-justifies it in a 32-bit int, so the
            // 24-bit writer keeps every bit and the samples read back exactly.
            left[frame] = (random.nextInt (1 << 23) - (1 << 22)) * 256;
            right[frame] = (random.nextInt (1 << 23) - (1 << 22)) * 256;
        }

        // The null entry ends the channel list that the int write expects.
        const int* channels[] = { left.data(), right.data(), nullptr };
        writer->write (channels, regionFrames);
        writer.reset();
        return file;
    }
} // namespace

struct DawExportHost::Track
{
    // Seeds start at 1, and the master track is built with index trackCount, so its seed differs
    // from every track's.
    explicit Track (int index)
        : regionFile (makeRegionFile (index + 1))
        , reader (makeReader (new juce::MemoryInputStream (regionFile, false)))
        , decoded (channelCount, regionFrames)
    {
        // The decoded copy is made once here and used by copyRegion; readRegion instead goes
        // through the reader on every block.
        reader->read (&decoded, 0, regionFrames, 0, true, true);

        // A constant-power pan across the stereo field, and faders that keep the sum mostly below full scale.
        const auto angle = juce::MathConstants<float>::halfPi * (float) ((index * 7) % 11) / 10.0f;
        leftGain = std::cos (angle) * 0.35f;
        rightGain = std::sin (angle) * 0.35f;
    }

    juce::MemoryBlock regionFile;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> decoded; // the region as a DAW that prepared it before the render holds it
    float leftGain = 0.0f;
    float rightGain = 0.0f;
};

class DawExportHost::PlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        info.setBpm (tempo);
        // Quarter notes are derived from seconds at 120 bpm: position 48000 at 48 kHz is 1 s,
        // which is 2 quarter notes.
        info.setPpqPosition ((double) position / sampleRate * tempo / 60.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
        return info;
    }

    juce::int64 position = 0;
    bool playing = true;
    static constexpr double tempo = 120.0;
};

/** A ring per instance that every block is copied into, as a capture FIFO takes it; an instance whose ring
    is 0 seconds long has none. Every page is touched before the clock starts, as a capture FIFO's is.
*/
class DawExportHost::BlockRings
{
public:
    BlockRings (size_t instances, const std::function<double (size_t)>& secondsOfInstance)
    {
        for (size_t index = 0; index < instances; ++index)
        {
            // The jmax keeps a negative length from giving a negative size; a 0-second ring has no
            // samples, and copy then skips it.
            rings.emplace_back (channelCount, juce::jmax (0, (int) (sampleRate * secondsOfInstance (index))));
            rings.back().clear();
        }

        positions.assign (instances, 0);
    }

    void copy (size_t instance, const juce::AudioBuffer<float>& block)
    {
        auto& ring = rings[instance];
        auto& position = positions[instance];
        const auto size = ring.getNumSamples();

        if (size == 0)
            return;

        const auto frames = block.getNumSamples();
        // The wrap assumes a block is no longer than its ring. With size 1000, position 800 and
        // 512 frames, 200 frames go to the end, 312 go to the start, and the position becomes 1312
        // % 1000 = 312.
        const auto first = juce::jmin (frames, size - position);

        for (int channel = 0; channel < channelCount; ++channel)
        {
            ring.copyFrom (channel, position, block, channel, 0, first);

            if (first < frames)
                ring.copyFrom (channel, 0, block, channel, first, frames - first);
        }

        position = (position + frames) % size;
    }

private:
    std::vector<juce::AudioBuffer<float>> rings;
    std::vector<int> positions;
};

DawExportHost::DawExportHost (int trackCount, juce::int64 songFramesToRender)
    : songFrames (songFramesToRender)
    , playHead (std::make_unique<PlayHead>())
    , trackBuffer (channelCount, blockSize)
    , masterBuffer (channelCount, blockSize)
{
    // Each track generates and decodes its region when it is constructed, so that cost falls
    // outside every render's timing.
    for (int index = 0; index < trackCount; ++index)
        tracks.push_back (std::make_unique<Track> (index));

    // The master track's region is the master plug-in's input in renderPrepared, and
    // compareWithTrack returns to it for any index at or past the track count.
    masterTrack = std::make_unique<Track> (trackCount);
}

DawExportHost::~DawExportHost() = default;

// Gives the plug-in stereo input and output buses, the shared play head and the host's rate and
// block size. This is needed on each plug-in before it renders.
void DawExportHost::preparePlugin (juce::AudioProcessor& plugin)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    plugin.setBusesLayout ({ { stereo }, { stereo } });
    plugin.setPlayHead (playHead.get());
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
}

double DawExportHost::render (const std::vector<juce::AudioProcessor*>& trackPlugins,
                              juce::AudioProcessor& masterPlugin, const juce::File& exportFile)
{
    beginOfflineRender (trackPlugins, masterPlugin);
    // JUCE's FileOutputStream appends to an existing file, so the old export is removed before it
    // is opened.
    exportFile.deleteFile();

    // The timing covers opening the writer, every block and the final flush at reset, but not
    // entering or leaving offline mode.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto exportWriter = makeWriter (std::make_unique<juce::FileOutputStream> (exportFile, 1 << 16));

    if (exportWriter != nullptr)
        while (playHead->position < songFrames)
            renderBlock (trackPlugins, masterPlugin, *exportWriter,
                         (int) juce::jmin ((juce::int64) blockSize, songFrames - playHead->position));

    exportWriter.reset(); // completes the mixdown file
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    endOfflineRender (trackPlugins, masterPlugin);
    return seconds;
}

double DawExportHost::renderPrepared (const std::vector<juce::AudioProcessor*>& trackPlugins,
                                      juce::AudioProcessor& masterPlugin, double ringSeconds)
{
    // There is one ring per track only when ringSeconds is positive; the master plug-in gets no
    // ring here.
    auto rings = ringSeconds > 0.0 ? std::make_unique<BlockRings> (tracks.size(), [&] (size_t) { return ringSeconds; })
                                   : nullptr;
    beginOfflineRender (trackPlugins, masterPlugin);
    const auto useBefore = getThreadUse();
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (playHead->position < songFrames)
    {
        const auto frames = (int) juce::jmin ((juce::int64) blockSize, songFrames - playHead->position);
        // The block views trackBuffer's storage. Each track overwrites it with its own region
        // before its plug-in runs, so nothing is mixed and only the plug-ins' processing is
        // measured.
        juce::AudioBuffer<float> block (trackBuffer.getArrayOfWritePointers(), channelCount, frames);

        for (size_t index = 0; index < tracks.size(); ++index)
        {
            copyRegion (*tracks[index], block, playHead->position);
            trackPlugins[index]->processBlock (block, midi);

            if (rings != nullptr)
                rings->copy (index, block);
        }

        copyRegion (*masterTrack, block, playHead->position);
        masterPlugin.processBlock (block, midi);
        playHead->position += frames;
    }

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto useAfter = getThreadUse();
    // Only the differences are stored, so lastRenderThreadUse covers the render loop alone.
    lastRenderThreadUse = { useAfter.cpuSeconds - useBefore.cpuSeconds, useAfter.waits - useBefore.waits,
                            useAfter.preemptions - useBefore.preemptions };
    endOfflineRender (trackPlugins, masterPlugin);
    return seconds;
}

double DawExportHost::copyIntoRings (double ringSeconds, double masterRingSeconds)
{
    // There is one ring per track plus a last one, at index tracks.size(), which takes the
    // master's length.
    BlockRings rings (tracks.size() + 1,
                      [&] (size_t index) { return index < tracks.size() ? ringSeconds : masterRingSeconds; });
    juce::AudioBuffer<float> block (channelCount, blockSize);
    // Only the first track's region is copied, once; every ring receives that same data, so the
    // timed loop is pure ring copying.
    copyRegion (*tracks.front(), block, 0);
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 position = 0; position < songFrames; position += blockSize)
    {
        // The part views the block with the final block's shorter length, as the renders use.
        juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), channelCount,
                                       (int) juce::jmin ((juce::int64) blockSize, songFrames - position));

        for (size_t index = 0; index <= tracks.size(); ++index)
            rings.copy (index, part);
    }

    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

void DawExportHost::beginOfflineRender (const std::vector<juce::AudioProcessor*>& trackPlugins,
                                        juce::AudioProcessor& masterPlugin)
{
    // One plug-in per track, in the tracks' order, as both render loops index them.
    jassert (trackPlugins.size() == tracks.size());

    for (auto* plugin : trackPlugins)
        plugin->setNonRealtime (true);

    masterPlugin.setNonRealtime (true);
    // Both render loops advance the position, so each render starts again from the song's start.
    playHead->position = 0;
}

void DawExportHost::endOfflineRender (const std::vector<juce::AudioProcessor*>& trackPlugins,
                                      juce::AudioProcessor& masterPlugin)
{
    // The host leaves offline mode as the export ends (our plug-ins end their captures there) and goes
    // back to processing with its transport stopped.
    for (auto* plugin : trackPlugins)
        plugin->setNonRealtime (false);

    masterPlugin.setNonRealtime (false);
    playHead->playing = false;
    juce::AudioBuffer<float> silence (channelCount, blockSize);
    silence.clear();

    for (auto* plugin : trackPlugins)
        plugin->processBlock (silence, midi);

    masterPlugin.processBlock (silence, midi);
    // Playing is restored so that the next render starts with the transport running.
    playHead->playing = true;
}

void DawExportHost::renderBlock (const std::vector<juce::AudioProcessor*>& trackPlugins,
                                 juce::AudioProcessor& masterPlugin, juce::AudioFormatWriter& exportWriter, int frames)
{
    // Both buffers alias preallocated storage, so no block allocates. readRegion fills
    // trackBuffer, which the track view shows.
    juce::AudioBuffer<float> track (trackBuffer.getArrayOfWritePointers(), channelCount, frames);
    juce::AudioBuffer<float> master (masterBuffer.getArrayOfWritePointers(), channelCount, frames);
    // The master accumulates every track with addFrom, so it must start from silence.
    master.clear();

    for (size_t index = 0; index < tracks.size(); ++index)
    {
        readRegion (*tracks[index], frames);
        trackPlugins[index]->processBlock (track, midi);

        // The mixer's meters show each track's peak and RMS.
        for (int channel = 0; channel < channelCount; ++channel)
            meterSum += track.getMagnitude (channel, 0, frames) + track.getRMSLevel (channel, 0, frames);

        // Each track's pan gains scale its left and right channels as they are summed into the
        // master.
        master.addFrom (0, 0, track, 0, 0, frames, tracks[index]->leftGain);
        master.addFrom (1, 0, track, 1, 0, frames, tracks[index]->rightGain);
    }

    masterPlugin.processBlock (master, midi);

    for (int channel = 0; channel < channelCount; ++channel)
        meterSum += master.getMagnitude (channel, 0, frames) + master.getRMSLevel (channel, 0, frames);

    exportWriter.writeFromAudioSampleBuffer (master, 0, frames);
    // The position moves only after the block is written, so the play head shows the block's start
    // to every plug-in within it.
    playHead->position += frames;
}

void DawExportHost::copyRegion (const Track& track, juce::AudioBuffer<float>& block, juce::int64 position) const
{
    const auto frames = block.getNumSamples();
    // Near the loop's end the region wraps: at position 192000, a 512-frame block takes 331 frames
    // from the region's end and then 181 from its start.
    const auto start = (int) (position % regionFrames);
    const auto first = juce::jmin (frames, regionFrames - start);

    for (int channel = 0; channel < channelCount; ++channel)
    {
        block.copyFrom (channel, 0, track.decoded, channel, start, first);

        if (first < frames)
            block.copyFrom (channel, first, track.decoded, channel, 0, frames - first);
    }
}

void DawExportHost::readRegion (Track& track, int frames)
{
    juce::AudioBuffer<float> buffer (trackBuffer.getArrayOfWritePointers(), channelCount, frames);
    // This wraps the region the same way copyRegion does, but decodes through the track's WAV
    // reader at the play head's position.
    const auto start = (int) (playHead->position % regionFrames);
    const auto first = juce::jmin (frames, regionFrames - start);

    track.reader->read (&buffer, 0, first, start, true, true);

    if (first < frames)
        track.reader->read (&buffer, first, frames - first, 0, true, true);
}

juce::String DawExportHost::compareWithTrack (const juce::File& file, int track) const
{
    // The region as the plug-in received it, on the same 24-bit grid as the capture.
    const auto& regionFile = track < getTrackCount() ? tracks[(size_t) track]->regionFile : masterTrack->regionFile;
    auto reader = makeReader (new juce::MemoryInputStream (regionFile, false));
    std::vector<int> region ((size_t) (channelCount * regionFrames));
    int* regionChannels[] = { region.data(), region.data() + regionFrames };
    // The region is read as integers without conversion, so the values are left-justified 32-bit
    // ints, as generated, for exact comparison.
    reader->read (regionChannels, channelCount, 0, regionFrames, false);

    return compare (file,
                    [&] (juce::int64 start, int frames, int* const* wanted)
                    {
                        for (int channel = 0; channel < channelCount; ++channel)
                            for (int frame = 0; frame < frames; ++frame)
                                wanted[channel][frame] = regionChannels[channel][(start + frame) % regionFrames];
                    });
}

juce::String DawExportHost::compareFiles (const juce::File& file, const juce::File& reference) const
{
    // The reader takes the raw stream; a missing or unreadable file leaves it null.
    auto referenceReader = makeReader (reference.createInputStream().release());

    if (referenceReader == nullptr)
        return "cannot read " + reference.getFullPathName();

    return compare (file, [&] (juce::int64 start, int frames, int* const* wanted)
                    { referenceReader->read (wanted, channelCount, start, frames, false); });
}

juce::String DawExportHost::compare (const juce::File& file,
                                     const std::function<void (juce::int64, int, int* const*)>& expected) const
{
    auto reader = makeReader (file.createInputStream().release());

    if (reader == nullptr)
        return "cannot read " + file.getFullPathName();

    // The checks run in order: channel count and bit depth, then a length equal to the song, then
    // every sample. The first failure is described in the returned text.
    if ((int) reader->numChannels != channelCount || (int) reader->bitsPerSample != bitsPerSample)
        return file.getFileName() + " is not a 24-bit stereo file";

    if (reader->lengthInSamples != songFrames)
        return file.getFileName() + " holds " + juce::String (reader->lengthInSamples) + " frames, the song " +
               juce::String (songFrames);

    std::vector<int> actual ((size_t) (channelCount * compareChunkFrames));
    std::vector<int> wanted ((size_t) (channelCount * compareChunkFrames));
    int* actualChannels[] = { actual.data(), actual.data() + compareChunkFrames };
    int* wantedChannels[] = { wanted.data(), wanted.data() + compareChunkFrames };

    for (juce::int64 start = 0; start < songFrames; start += compareChunkFrames)
    {
        // The last chunk holds only the frames left in the song.
        const auto frames = (int) juce::jmin ((juce::int64) compareChunkFrames, songFrames - start);
        reader->read (actualChannels, channelCount, start, frames, false);
        expected (start, frames, wantedChannels);

        for (int channel = 0; channel < channelCount; ++channel)
            for (int frame = 0; frame < frames; ++frame)
                if (actualChannels[channel][frame] != wantedChannels[channel][frame])
                    return file.getFileName() + " differs at frame " + juce::String (start + frame) + ", channel " +
                           juce::String (channel);
    }

    // An empty string means every frame matched.
    return {};
}
