/*
 * Each test drives a CaptureEngine through CaptureRig, then checks the engine's result and the WAV
 * file it left on disk. The steps run in a fixed order: arm, feed blocks with an optional host
 * position, stop the transport, and wait for the finished or failed state before reading the
 * result. Between two captures on one rig, the result is acknowledged first. The helpers read
 * little-endian fields and walk RIFF chunks, so the header and data bytes can be compared with
 * what JUCE's own WavAudioFormat writer makes of the same samples.
 */
#include "tests/capture/CaptureRig.h"
#include "shared/capture/CapturesFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <cstring>

namespace
{
    // Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions only compile in
    // functions returning void. A second call on the same rig needs acknowledgeResult first, as in
    // the bracketed-name test.
    CaptureEngine::Result captureArmed (CaptureRig& rig, int blocks, int frames, const HostPosition& position = {})
    {
        rig.engine.arm();
        rig.feedMany (blocks, frames, position);
        rig.stopTransport();
        EXPECT_TRUE (rig.waitForState (CaptureEngine::finished));
        return rig.engine.getResult();
    }

    // RIFF stores its fields little-endian; the caller keeps offset + 4 within the block.
    juce::uint32 readLittleEndian32 (const juce::MemoryBlock& bytes, size_t offset)
    {
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + offset);
    }

    juce::uint16 readLittleEndian16 (const juce::MemoryBlock& bytes, size_t offset)
    {
        return juce::ByteOrder::littleEndianShort (static_cast<const char*> (bytes.getData()) + offset);
    }

    juce::String chunkIdAt (const juce::MemoryBlock& bytes, size_t offset)
    {
        return juce::String (static_cast<const char*> (bytes.getData()) + offset, 4);
    }

    // Offset of a chunk's header in a RIFF file, or 0 when it is missing.
    size_t findChunk (const juce::MemoryBlock& bytes, const juce::String& id)
    {
        // Starts at 12, past "RIFF", its size and "WAVE", so no chunk can sit at 0 and 0 is free
        // to mean missing. The loop goes on only while a whole 8-byte chunk header fits.
        for (size_t offset = 12; offset + 8 <= bytes.getSize();)
        {
            if (chunkIdAt (bytes, offset) == id)
                return offset;

            const auto size = readLittleEndian32 (bytes, offset + 4);
            // Each chunk is an 8-byte header, its payload and a pad byte when the size is odd: a
            // chunk of 17 bytes moves the offset on by 26.
            offset += 8 + size + (size & 1);
        }

        return 0;
    }
} // namespace

TEST (CaptureWriter, WritesTheCapturedAudioAs24BitWav)
{
    CaptureRig rig;
    // Frames fed before arming, so file frame 0 lines up with the rig's signal at this frame.
    const auto captureStart = rig.framesFed;
    // 20 blocks of 480 frames are 9,600 frames, 0.2 s at 48 kHz.
    const auto result = captureArmed (rig, 20, 480);

    // Stopped long before the writer's one-second gate, the capture is still written whole.
    ASSERT_EQ (result.samples, 9600);
    EXPECT_EQ (result.error, juce::String());
    EXPECT_EQ (result.channels, 2);
    EXPECT_EQ (result.bitsPerSample, 24);
    EXPECT_DOUBLE_EQ (result.sampleRate, 48000.0);
    EXPECT_DOUBLE_EQ (result.seconds, 0.2);
    EXPECT_EQ (result.captureNumber, 1);
    EXPECT_EQ (result.detectedBy, "arm");
    EXPECT_EQ (result.file, rig.getCapturesFolder().getChildFile (
                                CapturesFolder::getCaptureFileName (rig.test.clock.getCurrentTime())));

    const ReadWav wav (result.file);
    ASSERT_TRUE (wav.valid);
    EXPECT_EQ (wav.bitsPerSample, 24);
    ASSERT_EQ (wav.audio.getNumSamples(), 9600);

    // The largest absolute sample pushed over both channels, which the result's peak must match
    // exactly.
    auto peak = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int frame = 0; frame < 9600; ++frame)
        {
            const auto pushed = CaptureRig::signalAt (channel, captureStart + frame);
            peak = std::max (peak, std::abs (pushed));
            // lsb24 is the tolerance of one 24-bit step.
            ASSERT_NEAR (wav.audio.getSample (channel, frame), pushed, lsb24) << channel << ":" << frame;
        }
    }

    EXPECT_FLOAT_EQ (result.peak, peak);
}

// Each sample as JUCE's own WAV writer turns the same float into 24 bits: the rounding, full scale and
// beyond, and a sample that is not a number, inside the wide conversion loops and in the rest after them.
TEST (CaptureWriter, SamplesBecomeTheBytesJucesWriterMakesOfThem)
{
    constexpr int frames = 203; // no multiple of any loop's width
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    // Fifteen values: full scale, beyond it, signed zeros, the largest float below one, values
    // around half a 24-bit step, NaN and the infinities.
    const float specials[] = { 1.0f,         -1.0f,       1.5f,         -1.5f,    0.0f,
                               -0.0f,        0.99999994f, -0.99999994f, 1.0e-9f,  lsb24 / 2,
                               lsb24 * 1.5f, -lsb24 / 2,  notANumber,   infinity, -infinity };

    juce::AudioBuffer<float> block (2, frames);
    // A fixed seed keeps the block the same on every run; values span -1.2 to 1.2, so some are
    // beyond full scale.
    juce::Random random (5);

    for (int channel = 0; channel < 2; ++channel)
        for (int frame = 0; frame < frames; ++frame)
            block.setSample (channel, frame, random.nextFloat() * 2.4f - 1.2f);

    // The specials near the start, where the wide loops convert, and again in the last samples.
    for (int index = 0; index < (int) std::size (specials); ++index)
    {
        // Channel 0 gets the specials at frames 3 to 17, channel 1 at frames 202 down to 188.
        block.setSample (0, 3 + index, specials[(size_t) index]);
        block.setSample (1, frames - 1 - index, specials[(size_t) index]);
    }

    CaptureRig rig;
    const HostPosition position;
    rig.engine.arm();
    // The whole block goes through one process call, so the writer receives a single 203-frame
    // block.
    rig.engine.process (block, position.playing, position.offline, position.seconds, position.samples, position.ppq,
                        position.bpm);
    rig.stopTransport();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

    juce::MemoryBlock written;
    ASSERT_TRUE (rig.engine.getResult().file.loadFileAsData (written));

    juce::MemoryBlock expected;
    {
        // The braces destroy the writer, so the expected bytes are complete before they are
        // compared.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (expected, false), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, frames));
    }

    const auto writtenData = findChunk (written, "data");
    const auto expectedData = findChunk (expected, "data");
    ASSERT_GT (writtenData, 0u);
    ASSERT_GT (expectedData, 0u);
    // Two channels of three bytes make six bytes per frame: 203 frames give 1,218 bytes.
    ASSERT_EQ (readLittleEndian32 (written, writtenData + 4), (juce::uint32) frames * 6);
    // Only the sample bytes are compared, because the two headers may differ.
    EXPECT_EQ (std::memcmp (static_cast<const char*> (written.getData()) + writtenData + 8,
                            static_cast<const char*> (expected.getData()) + expectedData + 8, (size_t) frames * 6),
               0);
}

TEST (CaptureWriter, FileHeaderIsPlainPcm)
{
    CaptureRig rig;
    // 10 blocks of 500 frames are 5,000 frames, 30,000 bytes of audio.
    const auto result = captureArmed (rig, 10, 500);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (result.file.loadFileAsData (bytes));

    EXPECT_EQ (chunkIdAt (bytes, 0), "RIFF");
    // The RIFF size counts everything after its own 8-byte header.
    EXPECT_EQ (readLittleEndian32 (bytes, 4), bytes.getSize() - 8);
    EXPECT_EQ (chunkIdAt (bytes, 8), "WAVE");

    const auto format = findChunk (bytes, "fmt ");
    ASSERT_NE (format, 0u);
    EXPECT_EQ (readLittleEndian16 (bytes, format + 8), 1);           // integer PCM
    EXPECT_EQ (readLittleEndian16 (bytes, format + 10), 2);          // channels
    EXPECT_EQ (readLittleEndian32 (bytes, format + 12), 48000u);     // sample rate
    EXPECT_EQ (readLittleEndian32 (bytes, format + 16), 48000u * 6); // bytes per second
    EXPECT_EQ (readLittleEndian16 (bytes, format + 20), 6);          // block align
    EXPECT_EQ (readLittleEndian16 (bytes, format + 22), 24);         // bits per sample

    const auto data = findChunk (bytes, "data");
    ASSERT_NE (data, 0u);
    EXPECT_EQ (readLittleEndian32 (bytes, data + 4), 5000u * 6);
    // The data chunk must end the file, with nothing written after the audio.
    EXPECT_EQ (data + 8 + 5000 * 6, bytes.getSize());

    // No metadata chunks: only JUCE's padding sits between the format and the audio.
    EXPECT_EQ (findChunk (bytes, "LIST"), 0u);
    EXPECT_EQ (findChunk (bytes, "bext"), 0u);
}

TEST (CaptureWriter, ChannelsOfTheInputMapOntoTheFile)
{
    struct ChannelCase
    {
        int engineChannels;
        int inputChannels;
    };

    for (const auto channelCase : { ChannelCase { 1, 2 }, ChannelCase { 2, 1 } })
    {
        SCOPED_TRACE (testing::Message() << channelCase.engineChannels << " from " << channelCase.inputChannels);
        CaptureRig::Options options;
        options.channels = channelCase.engineChannels;
        options.inputChannels = channelCase.inputChannels;
        CaptureRig rig (options);

        const auto start = rig.framesFed;
        // 4 blocks of 256 frames are 1,024 frames, sampled every 97th frame below.
        const ReadWav wav (captureArmed (rig, 4, 256).file);
        ASSERT_EQ (wav.audio.getNumChannels(), channelCase.engineChannels);

        // Only input channel 0 ever reaches the file: a mono engine drops the right channel, a stereo
        // engine fed mono records it twice.
        for (int channel = 0; channel < channelCase.engineChannels; ++channel)
            for (int frame = 0; frame < 1024; frame += 97)
                EXPECT_NEAR (wav.audio.getSample (channel, frame), CaptureRig::signalAt (0, start + frame), lsb24);
    }
}

TEST (CaptureWriter, StartAlignmentToTheSixteenthNote)
{
    struct AlignmentCase
    {
        const char* name;
        int blocksWithoutPosition;
        juce::int64 afterSixteenth; // samples from a sixteenth note to the first positioned block
        juce::int64 expectedTrim;
    };

    // 120 bpm at 48 kHz: a sixteenth note every 6,000 samples; the bound is 50 ms, 2,400 samples.
    const AlignmentCase cases[] = {
        { "100 samples late: silence added", 0, 100, -100 },
        { "exactly on the note", 0, 0, 0 },
        { "beyond 50 ms: no alignment", 0, 3000, 0 },
        { "unpositioned audio before the entry is dropped", 1, 100, 512 - 100 },
        { "unpositioned audio and no alignment", 1, 3000, 512 },
    };

    for (const auto& alignmentCase : cases)
    {
        SCOPED_TRACE (alignmentCase.name);
        CaptureRig rig;
        rig.engine.startAlignment.store (true);
        rig.engine.arm();

        // These blocks carry a tempo but no sample position, so they cannot be placed on the
        // timeline.
        rig.feedMany (alignmentCase.blocksWithoutPosition, 512, HostPosition { .bpm = 120.0 });
        const auto firstPositionedFrame = rig.framesFed;
        // Host sample 6,000 is the second sixteenth note, and the entry lands afterSixteenth past
        // it.
        const auto position = 6000 + alignmentCase.afterSixteenth;

        for (int block = 0; block < 40; ++block)
        {
            const auto samples = position + block * 512;
            // At 120 bpm and 48 kHz a quarter note is 24,000 samples, hence ppq = samples / 24000.
            rig.feed (512, HostPosition { .samples = samples, .ppq = (double) samples / 24000.0, .bpm = 120.0 });
        }

        rig.stopTransport();
        ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

        const auto result = rig.engine.getResult();
        const auto pushed = (alignmentCase.blocksWithoutPosition + 40) * 512;
        // A negative trim means silence was added. For 100 samples late, the trim is -100, giving
        // 100 frames of silence and 40 × 512 + 100 samples. With one unpositioned block, 512
        // frames are dropped and 100 added back, for a trim of 412.
        EXPECT_EQ (result.startTrimmed, alignmentCase.expectedTrim);
        EXPECT_EQ (result.samples, pushed - alignmentCase.expectedTrim);
        ASSERT_EQ (result.timeline.size(), 1u);
        EXPECT_EQ (result.timeline[0].hostPosition, position);
        // The host sample that file frame 0 stands for: for 100 late, 6100 - 100 = 6000, the
        // sixteenth note itself.
        EXPECT_EQ (result.timelineStartSamples, position - result.timeline[0].fileSample);

        // Silence first when the entry came late, then the first positioned frame where the timeline says.
        const ReadWav wav (result.file);
        const auto firstAudio = (int) result.timeline[0].fileSample;
        const auto leadIn = (int) std::max<juce::int64> (0, -alignmentCase.expectedTrim);
        // In both 100-late cases this is frame 100: 0 × 512 + 100, and 1 × 512 - 412.
        EXPECT_EQ (firstAudio, alignmentCase.blocksWithoutPosition * 512 - alignmentCase.expectedTrim);

        for (int frame = 0; frame < leadIn; ++frame)
            ASSERT_EQ (wav.audio.getSample (0, frame), 0.0f);

        EXPECT_NEAR (wav.audio.getSample (0, firstAudio), CaptureRig::signalAt (0, firstPositionedFrame), lsb24);
    }
}

TEST (CaptureWriter, AFullFifoInRealTimeDropsBlocksAndSaysSo)
{
    CaptureRig::Options options;
    // At 48 kHz, 2,400 frames hold four 512-frame blocks (2,048 frames) but not a fifth.
    options.fifoSeconds = 0.05; // 2,400 frames: four blocks fit while the writer waits for its first second
    CaptureRig rig (options);

    const auto result = captureArmed (rig, 10, 512);

    EXPECT_TRUE (result.droppedAudio);
    // Ten blocks pushed, four kept, so six blocks of 512 are dropped, while the block count still
    // includes them.
    EXPECT_EQ (result.droppedSamples, 6 * 512);
    EXPECT_EQ (result.error, juce::String());
    EXPECT_EQ (result.samples, 4 * 512);
    EXPECT_EQ (result.blocks, 10);
}

TEST (CaptureWriter, TwoCapturesInOneSecondGetTheBracketedName)
{
    CaptureRig rig;
    const auto first = captureArmed (rig, 2, 512);
    // Acknowledging without deleting lets a second capture start while the same clock time is
    // reported.
    rig.engine.acknowledgeResult (false);
    const auto second = captureArmed (rig, 2, 512);

    const auto name = CapturesFolder::getCaptureFileName (rig.test.clock.getCurrentTime());
    EXPECT_EQ (first.file.getFileName(), name);
    // dropLastCharacters (4) removes ".wav" before the bracketed number is appended.
    EXPECT_EQ (second.file.getFileName(), name.dropLastCharacters (4) + "(2).wav"); // JUCE's own rule
    EXPECT_EQ (second.captureNumber, 2);
    EXPECT_TRUE (first.file.existsAsFile());
}

TEST (CaptureWriter, ATargetFileThatExistsIsReplaced)
{
    CaptureRig rig;
    const auto target = rig.test.temporaryFolder.getChildFile ("take/Stems 1f/slot-3.wav");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    // The stale file is about 110,000 bytes, far longer than the capture, so the check below shows
    // it was replaced rather than overwritten in part.
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("stale take ", 10000)));

    rig.engine.setTargetFile (target);
    const auto result = captureArmed (rig, 3, 512);

    EXPECT_EQ (result.file, target);
    EXPECT_EQ (ReadWav (target).audio.getNumSamples(), 3 * 512);
    // Recording to a target file leaves the captures folder uncreated.
    EXPECT_TRUE (rig.getCapturesFolder() == juce::File() || ! rig.getCapturesFolder().exists());
}

TEST (CaptureWriter, AFileThatCannotBeCreatedFailsTheCapture)
{
    struct FailureCase
    {
        const char* name;
        bool noDataFolder;
        bool dataFolderIsAFile;
    };

    for (const auto failureCase : { FailureCase { "data folder is a file", false, true },
                                    FailureCase { "system names no data folder", true, false } })
    {
        SCOPED_TRACE (failureCase.name);
        CaptureRig::Options options;
        options.noDataFolder = failureCase.noDataFolder;
        CaptureRig rig (options);

        if (failureCase.dataFolderIsAFile)
        {
            // A regular file where the data folder should be means the captures folder inside it
            // cannot be created.
            ASSERT_TRUE (rig.test.folders.getLocalApplicationDataFolder().replaceWithText ("not a folder"));
        }

        rig.engine.arm();
        // 120 blocks of 512 are 61,440 frames, more than the 48,000 frames of one second.
        rig.feedMany (120, 512); // past the writer's gate: it opens the file while the capture runs
        ASSERT_TRUE (rig.waitForState (CaptureEngine::failed));

        // The host keeps calling; nothing more happens until the failure is acknowledged.
        rig.feedMany (10, 512);
        // Blocks fed after the failure leave the state as it was.
        EXPECT_EQ (rig.engine.state.load(), CaptureEngine::failed);

        const auto result = rig.engine.getResult();
        EXPECT_TRUE (result.error.startsWith ("Couldn't create the file in "));
        EXPECT_EQ (result.samples, 0);

        if (failureCase.dataFolderIsAFile)
        {
            EXPECT_EQ (result.error, "Couldn't create the file in " + rig.getCapturesFolder().getFullPathName());
        }

        // With no data folder named, nothing may be created at a path from the filesystem root
        // either.
        EXPECT_FALSE (juce::File ("/Velmora Mixvane").exists());
        EXPECT_TRUE (rig.findWavFiles().isEmpty());

        // Acknowledging with true returns the engine to idle.
        rig.engine.acknowledgeResult (true);
        EXPECT_EQ (rig.engine.state.load(), CaptureEngine::idle);
    }
}

TEST (CaptureWriter, ADiskThatFillsUpFailsTheCaptureAndLeavesNoPartialFile)
{
    struct FileCase
    {
        const char* name;
        bool stemOfATake;
    };

    // The bounce gets a name of its own in the captures folder; a stem records into its slot's file.
    for (const auto fileCase : { FileCase { "bounce", false }, FileCase { "stem", true } })
    {
        SCOPED_TRACE (fileCase.name);

        // A file-size limit behaves like a full disk: writes beyond it fail with EFBIG.
        constexpr rlim_t limit = 100000;
        rlimit previous {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
        // By default, SIGXFSZ ends the process when a write passes RLIMIT_FSIZE; ignoring it makes
        // the write fail with EFBIG instead.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        // The soft limit drops to 100,000 bytes, and the hard limit stays as it was so the old
        // limit can be restored.
        rlimit reduced { limit, previous.rlim_max };
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &reduced), 0);

        CaptureRig rig;

        if (fileCase.stemOfATake)
            rig.engine.setTargetFile (rig.getCapturesFolder().getChildFile ("Stems 1f/slot-3.wav"));

        rig.engine.arm();
        // 200 × 512 frames × 6 bytes = 614,400 bytes, well past the limit.
        rig.feedMany (200, 512); // 600 KB of audio
        rig.stopTransport();
        const auto failed = rig.waitForState (CaptureEngine::failed);

        // Restored before the assertion, so a failure does not leave the limit and the ignored
        // signal on the rest of the test process.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
        ASSERT_TRUE (failed);

        const auto result = rig.engine.getResult();
        EXPECT_TRUE (result.error.startsWith ("Couldn't write the file " + result.file.getFullPathName()))
            << result.error;
        EXPECT_GT (result.samples, 0);
        // Only the audio that fit under the limit is counted as written.
        EXPECT_LT (result.samples * 6, (juce::int64) limit);

        // The partial file would only keep the room that the user must free for the next export.
        EXPECT_FALSE (result.file.exists());
        EXPECT_TRUE (rig.findWavFiles().isEmpty());
    }
}
