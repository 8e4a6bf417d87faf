/*
 * Tests cutting frames off the start of a 24-bit WAV capture and off the CaptureEngine::Result
 * that describes it. trimWavStartInPlace keeps the file size and turns the cut bytes into a JUNK
 * chunk at byte 36; when it returns false, trimWavStartByCopy writes the trimmed file instead.
 * Both must refuse malformed files, impossible frame counts and corrupt captures, leaving the
 * bytes and the folder unchanged. trimResultStart shifts length, start time, counters, timeline
 * points and their ppq. CaptureEngine::trimStart applies both to a finished bounce.
 */
#include "shared/capture/HostPositions.h"
#include "shared/capture/StartTrim.h"
#include "tests/support/CorruptCaptureFiles.h"
#include "tests/support/MessagePump.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WavBuilder.h"
#include "tests/support/CaptureEngineProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Lowest int64, taken as an unknown timeline start.
    constexpr auto noPosition = std::numeric_limits<juce::int64>::min();
    // 2^23 turns a decoded float back into the integer the ramp wrote.
    constexpr double fullScale24 = 8388608.0;

    // A RIFF chunk: id, little-endian size, then 0x55 bytes padded to even length. A payload of 3
    // gives 4 + 4 + 4 = 12 bytes.
    juce::MemoryBlock chunk (const char* id, int payloadSize)
    {
        juce::MemoryOutputStream out;
        out.write (id, 4);
        out.writeInt (payloadSize);
        out.writeRepeatedByte (0x55, (size_t) (payloadSize + (payloadSize & 1)));
        return out.getMemoryBlock();
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    // Reads the file with JUCE's own reader and checks that it holds the ramp from the given frame on.
    void expectRampFrom (const juce::File& file, juce::int64 firstFrame, int channels, int originalFrames)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, originalFrames - firstFrame);
        ASSERT_EQ ((int) reader->numChannels, channels);

        juce::AudioBuffer<float> audio (channels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        for (int channel = 0; channel < channels; ++channel)
        {
            EXPECT_EQ (std::lround (audio.getSample (channel, 0) * fullScale24),
                       WavBuilder::rampValue (firstFrame, channel));
            EXPECT_EQ (std::lround (audio.getSample (channel, audio.getNumSamples() - 1) * fullScale24),
                       WavBuilder::rampValue (originalFrames - 1, channel));
        }
    }

    struct TrimCase
    {
        const char* name;
        int channels;
        juce::int64 frames;
        // What trimWavStartInPlace is expected to return for this case.
        bool inPlace;
    };

    class WavStartTrim : public testing::TestWithParam<TrimCase>
    {
    protected:
        TemporaryFolder folder;
        juce::File file = folder.getChildFile ("Velmora Mixvane 2026-01-02 03-04-05.wav");
    };

    // In place needs an even byte count of at least 8; anything else falls back to the copy.
    TEST_P (WavStartTrim, DropsExactlyTheFirstFrames)
    {
        WavBuilder wav;
        wav.channels = GetParam().channels;
        const auto original = wav.build();
        file.replaceWithData (original.getData(), original.getSize());

        // A false return must leave the file untouched; the branch below checks that.
        EXPECT_EQ (trimWavStartInPlace (file, GetParam().frames), GetParam().inPlace);

        if (GetParam().inPlace)
        {
            const auto trimmed = contentOf (file);
            EXPECT_EQ (trimmed.getSize(), original.getSize());
            // Byte 36 is where a 16-byte format chunk ends (12 for the RIFF header, 24 for the fmt
            // chunk), so the trimmed bytes now begin as a JUNK chunk.
            EXPECT_EQ (juce::String (static_cast<const char*> (trimmed.getData()) + 36, 4), "JUNK");
        }
        else
        {
            EXPECT_EQ (contentOf (file), original);
            EXPECT_TRUE (trimWavStartByCopy (file, GetParam().frames, 24));
            // The copy is written beside the file under " trimmed.wav" and must not remain
            // afterwards.
            EXPECT_FALSE (file.getSiblingFile (file.getFileNameWithoutExtension() + " trimmed.wav").exists());
        }

        expectRampFrom (file, GetParam().frames, wav.channels, wav.frames);
    }

    // Cut sizes at 3 bytes per sample: stereo 1 frame is 6 bytes (too few), stereo 2 is 12, stereo
    // 57 is 342, mono 3 is 9 (odd), mono 2 is 6 (too few) and mono 4 is 12.
    INSTANTIATE_TEST_SUITE_P (
        Values, WavStartTrim,
        testing::Values (TrimCase { "stereoOneFrame", 2, 1, false }, TrimCase { "stereoTwoFrames", 2, 2, true },
                         TrimCase { "stereoManyFrames", 2, 57, true }, TrimCase { "monoOddFrames", 1, 3, false },
                         TrimCase { "monoTwoFrames", 1, 2, false }, TrimCase { "monoFourFrames", 1, 4, true }),
        NamedAfterCase());

    // A 3-byte LIST payload is followed by a pad byte; a chunk walk that ignores it would miss the
    // data chunk.
    TEST (WavStartTrimChunks, OddSizedChunkBeforeTheDataIsWalkedOverWithItsPadByte)
    {
        TemporaryFolder folder;
        const auto file = folder.getChildFile ("bounce.wav");
        WavBuilder wav;
        wav.chunkBeforeData = chunk ("LIST", 3);
        const auto original = wav.build();
        file.replaceWithData (original.getData(), original.getSize());

        ASSERT_TRUE (trimWavStartInPlace (file, 10));

        expectRampFrom (file, 10, 2, wav.frames);
    }

    TEST (WavStartTrimChunks, DataSizeBeyondTheFileIsLimitedToWhatTheFileHolds)
    {
        TemporaryFolder folder;
        const auto file = folder.getChildFile ("bounce.wav");
        WavBuilder wav;
        // The data chunk's declared size exceeds the bytes the file holds.
        wav.declaredDataExtra = 6000;
        const auto original = wav.build();
        file.replaceWithData (original.getData(), original.getSize());

        ASSERT_TRUE (trimWavStartInPlace (file, 10));

        const auto trimmed = contentOf (file);
        // The JUNK chunk at 36 spans the 60 cut bytes (10 stereo frames of 6 bytes), so the new
        // data chunk's size field sits at 36 + 60 + 4. It must hold the 90 remaining frames, 540
        // bytes, not the declared size.
        const auto dataSize =
            juce::ByteOrder::littleEndianInt (static_cast<const char*> (trimmed.getData()) + 36 + 60 + 4);
        EXPECT_EQ (dataSize, (juce::uint32) (90 * 6));
    }

    struct RefusedCase
    {
        const char* name;
        juce::MemoryBlock content;
        juce::int64 frames;
    };

    // A copy of block with numBytes overwritten at offset.
    juce::MemoryBlock withBytes (juce::MemoryBlock block, size_t offset, const char* bytes, size_t numBytes)
    {
        block.copyFrom (bytes, offset, numBytes);
        return block;
    }

    juce::MemoryBlock cutTo (juce::MemoryBlock block, size_t size)
    {
        block.setSize (size);
        return block;
    }

    class WavStartTrimRefused : public testing::TestWithParam<RefusedCase>
    {
    };

    TEST_P (WavStartTrimRefused, LeavesTheFileAsItWas)
    {
        TemporaryFolder folder;
        const auto file = folder.getChildFile ("bounce.wav");
        file.replaceWithData (GetParam().content.getData(), GetParam().content.getSize());

        EXPECT_FALSE (trimWavStartInPlace (file, GetParam().frames));
        EXPECT_FALSE (trimWavStartByCopy (file, GetParam().frames, 24));

        EXPECT_EQ (contentOf (file), GetParam().content);
        // No copy or leftover file may remain beside the original.
        EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
    }

    // Built once; each case below takes its own copy by value.
    const auto plainWav = WavBuilder().build();

    // "notWave" overwrites the WAVE id at 8, "shortFormatChunk" declares a 12-byte format chunk,
    // "headerOnly" keeps only the 12-byte RIFF header, and the last four ask to cut nothing, a
    // negative count, all 100 frames, or more than there are.
    INSTANTIATE_TEST_SUITE_P (
        Values, WavStartTrimRefused,
        testing::Values (RefusedCase { "notRiff", juce::MemoryBlock ("just some text, not audio", 25), 2 },
                         RefusedCase { "notWave", withBytes (plainWav, 8, "AVI ", 4), 2 },
                         RefusedCase { "shortFormatChunk", withBytes (plainWav, 16, "\x0c\x00\x00\x00", 4), 2 },
                         RefusedCase { "headerOnly", cutTo (plainWav, 12), 2 },
                         RefusedCase { "zeroFrames", plainWav, 0 }, RefusedCase { "negativeFrames", plainWav, -4 },
                         RefusedCase { "allFrames", plainWav, 100 },
                         RefusedCase { "moreThanAllFrames", plainWav, 1000 }),
        NamedAfterCase());

    TEST (WavStartTrimOfNoCapture, LeavesTheFileAsItWas)
    {
        for (const auto& testCase : CorruptCaptureFiles::cases())
        {
            SCOPED_TRACE (testCase.description);
            TemporaryFolder folder;
            const auto file = CorruptCaptureFiles::write (folder.getChildFile ("bounce.wav"), testCase);

            // Each corrupt capture must be refused by both ways of trimming.
            EXPECT_FALSE (trimWavStartInPlace (file, 2));
            EXPECT_FALSE (trimWavStartByCopy (file, 2, 24));

            EXPECT_EQ (contentOf (file), testCase.bytes);
            EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
        }
    }

    // A capture cut short after its header was written: its data chunk claims 4 MB more than the four frames
    // that follow, and a copy of everything it claims would write that much silence (a claim of gigabytes
    // from a file of a few hundred bytes filled the disk).
    TEST (WavStartTrimCopy, CopiesOnlyTheFramesTheFileHoldsWhenItsHeaderClaimsMore)
    {
        TemporaryFolder folder;
        const auto bytes = CorruptCaptureFiles::wavBytes (48000, 2, 4'000'000);
        const auto file = CorruptCaptureFiles::write (folder.getChildFile ("bounce.wav"), { "cut short", bytes });

        // The file holds four frames, so cutting one must leave three, and the file stays under
        // 1000 bytes.
        ASSERT_TRUE (trimWavStartByCopy (file, 1, 24));

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 3);
        EXPECT_LT (file.getSize(), 1000);
    }

    // A " trimmed.wav" sibling already present must be replaced by the new copy and then gone.
    TEST (WavStartTrimCopy, ReplacesACopyThatAnEarlierFailedMoveLeftBehind)
    {
        TemporaryFolder folder;
        const auto file = folder.getChildFile ("bounce.wav");
        const auto leftover = folder.getChildFile ("bounce trimmed.wav");
        const auto original = WavBuilder().build();
        file.replaceWithData (original.getData(), original.getSize());
        leftover.replaceWithText ("stale");

        ASSERT_TRUE (trimWavStartByCopy (file, 1, 24));

        EXPECT_FALSE (leftover.exists());
        expectRampFrom (file, 1, 2, 100);
    }

    // 480000 samples at 48 kHz is 10 s, and at 120 bpm a quarter note is 24000 samples. A timeline
    // point is {file sample, host position}, and the timeline start is host minus file sample of
    // the first point, wrapped, or noPosition without points.
    CaptureEngine::Result recordWithTimeline (std::vector<TimelinePoint> timeline, std::vector<double> ppq)
    {
        CaptureEngine::Result result;
        result.sampleRate = 48000.0;
        result.samples = 480000;
        result.bpm = 120.0; // 24,000 samples per quarter note
        result.startTime = 2.0;
        result.startTrimmed = -100;
        result.timeline = std::move (timeline);
        result.timelinePpq = std::move (ppq);
        result.timelineStartSamples =
            result.timeline.empty()
                ? noPosition
                : HostPositions::wrappingSubtract (result.timeline[0].hostPosition, result.timeline[0].fileSample);
        return result;
    }

    TEST (ResultStartTrim, LengthStartAndCountersFollowTheTrim)
    {
        // 480000 − 12000 = 468000 samples is 9.75 s; startTrimmed −100 + 12000 = 11900; startTime
        // 2 + 12000 / 48000 = 2.25.
        auto result = recordWithTimeline ({ { 0, 96000 } }, { 4.0 });
        trimResultStart (result, 12000);

        EXPECT_EQ (result.samples, 468000);
        EXPECT_DOUBLE_EQ (result.seconds, 9.75);
        EXPECT_EQ (result.startTrimmed, 11900);
        EXPECT_DOUBLE_EQ (result.startTime, 2.25);
    }

    TEST (ResultStartTrim, EntryAtTheStartMovesWithItAndItsPpqAdvances)
    {
        // The point at file sample 0 stays at 0, its host position gains 12000 to 108000, and its
        // ppq gains 12000 / 24000 = 0.5.
        auto result = recordWithTimeline ({ { 0, 96000 } }, { 4.0 });
        trimResultStart (result, 12000);

        EXPECT_EQ (result.timeline, (std::vector<TimelinePoint> { { 0, 108000 } }));
        ASSERT_EQ (result.timelinePpq.size(), 1u);
        EXPECT_DOUBLE_EQ (result.timelinePpq[0], 4.5);
        EXPECT_EQ (result.timelineStartSamples, 108000);
    }

    TEST (ResultStartTrim, EntryAfterTheNewStartKeepsItsHostPosition)
    {
        // A point past the cut moves from 30000 to 18000 in the file; its host position and ppq
        // stay, so the start becomes 500000 − 18000 = 482000.
        auto result = recordWithTimeline ({ { 30000, 500000 } }, { 2.0 });
        trimResultStart (result, 12000);

        EXPECT_EQ (result.timeline, (std::vector<TimelinePoint> { { 18000, 500000 } }));
        EXPECT_DOUBLE_EQ (result.timelinePpq[0], 2.0);
        EXPECT_EQ (result.timelineStartSamples, 482000);
    }

    TEST (ResultStartTrim, EntriesCoveredByTheirSuccessorAreDroppedAndMissingPpqStaysUnknown)
    {
        // Cutting 150: the point at 100 is the last at or before the cut, so it moves to 0 with
        // host 9000 + 50 = 9050 and the point at 0 is dropped. The point at 300 moves to 150. The
        // ppq list has no value for either survivor, so both become NaN.
        auto result = recordWithTimeline ({ { 0, 1000 }, { 100, 9000 }, { 300, 20000 } }, { 1.0 });
        trimResultStart (result, 150);

        EXPECT_EQ (result.timeline, (std::vector<TimelinePoint> { { 0, 9050 }, { 150, 20000 } }));
        ASSERT_EQ (result.timelinePpq.size(), 2u);
        EXPECT_TRUE (std::isnan (result.timelinePpq[0]));
        EXPECT_TRUE (std::isnan (result.timelinePpq[1]));
        EXPECT_EQ (result.timelineStartSamples, 9050);
    }

    // Hosts may report any 64-bit position; the trim carries it on past the top the way the engine does.
    TEST (ResultStartTrim, PositionsAtTheTopOfTheTimelineWrapLikeTheEngines)
    {
        // top + 1 wraps to the lowest int64. So top − 100 + 1000 = noPosition + 899; noPosition +
        // 10 − 18000 = top − 17989; top − 10 + 480 = noPosition + 469.
        constexpr auto top = std::numeric_limits<juce::int64>::max();

        auto atTheStart = recordWithTimeline ({ { 0, top - 100 } }, { 1.0 });
        trimResultStart (atTheStart, 1000);
        EXPECT_EQ (atTheStart.timeline, (std::vector<TimelinePoint> { { 0, noPosition + 899 } }));
        EXPECT_EQ (atTheStart.timelineStartSamples, noPosition + 899);

        auto afterTheStart = recordWithTimeline ({ { 30000, noPosition + 10 } }, { 1.0 });
        trimResultStart (afterTheStart, 12000);
        EXPECT_EQ (afterTheStart.timeline, (std::vector<TimelinePoint> { { 18000, noPosition + 10 } }));
        EXPECT_EQ (afterTheStart.timelineStartSamples, top - 17989);

        auto withoutTimeline = recordWithTimeline ({}, {});
        withoutTimeline.timelineStartSamples = top - 10;
        trimResultStart (withoutTimeline, 480);
        EXPECT_EQ (withoutTimeline.timelineStartSamples, noPosition + 469);
    }

    TEST (ResultStartTrim, WithoutTempoThePpqStaysAndWithoutTimelineTheStartShifts)
    {
        auto withoutTempo = recordWithTimeline ({ { 0, 0 } }, { 3.0 });
        // Without tempo there is no rate to advance the ppq by.
        withoutTempo.bpm = 0.0;
        trimResultStart (withoutTempo, 480);
        EXPECT_DOUBLE_EQ (withoutTempo.timelinePpq[0], 3.0);

        auto known = recordWithTimeline ({}, {});
        known.timelineStartSamples = 7000;
        trimResultStart (known, 480);
        EXPECT_EQ (known.timelineStartSamples, 7480);

        auto unknown = recordWithTimeline ({}, {});
        // An unknown start time (−1) leaves both the start time and the unknown timeline start as
        // they were.
        unknown.startTime = -1.0;
        trimResultStart (unknown, 480);
        EXPECT_EQ (unknown.timelineStartSamples, noPosition);
        EXPECT_EQ (unknown.startTime, -1.0);
    }

    /** A capture engine that has recorded one short offline bounce into the test's captures folder. */
    class EngineTrim : public testing::Test
    {
    protected:
        // Records 20 stereo blocks of 480 frames, 9600 in all, with host positions from 96000
        // upward. Time is in seconds at 48 kHz and ppq at 120 bpm, so the result carries a
        // timeline.
        void SetUp() override
        {
            engine.prepare (48000.0, 2);
            engine.arm();

            juce::AudioBuffer<float> block (2, 480);
            for (int i = 0; i < 20; ++i)
            {
                block.clear();
                block.setSample (0, 0, 0.25f);
                const auto position = 96000 + (juce::int64) i * 480;
                engine.process (block, true, true, (double) position / 48000.0, position, (double) position / 24000.0,
                                120.0);
            }

            engine.requestStop();
            // requestStop ends the capture, and the wait makes getResult return the finished
            // bounce.
            ASSERT_TRUE (MessagePump::runUntil ([this] { return engine.getState() == CaptureEngine::finished; }));
            before = engine.getResult();
            ASSERT_EQ (before.samples, 9600);
        }

        TestEnvironment environment;
        CaptureEngine engine { 10.0, environment };
        CaptureEngine::Result before;
    };

    TEST_F (EngineTrim, TrimsTheFinishedBounceAndItsRecord)
    {
        // Cutting two frames must shorten both the file and the result, and move the counters by
        // two.
        ASSERT_TRUE (engine.trimStart (2));

        const auto after = engine.getResult();
        EXPECT_EQ (after.samples, 9598);
        EXPECT_EQ (after.startTrimmed, before.startTrimmed + 2);
        EXPECT_EQ (after.timelineStartSamples, before.timelineStartSamples + 2);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (after.file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 9598);
    }

    TEST_F (EngineTrim, RefusesAnImpossibleTrimAndChangesNothing)
    {
        const auto bytes = contentOf (before.file);

        // Zero, negative, all frames and more than all must each be refused.
        for (const auto frames : { (juce::int64) 0, (juce::int64) -1, before.samples, before.samples + 1 })
            EXPECT_FALSE (engine.trimStart (frames)) << frames;

        // Forces the failed state, in which even a valid trim must be refused.
        CaptureEngineProbe::setState (engine, CaptureEngine::failed);
        EXPECT_FALSE (engine.trimStart (2));

        EXPECT_EQ (contentOf (before.file), bytes);
        EXPECT_EQ (engine.getResult().samples, before.samples);
    }
} // namespace
