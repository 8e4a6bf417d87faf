/*
 * Checks that recorded stems are bounced into one uncompressed ZIP, and that the size estimate,
 * progress reports, cancelling and failures behave as callers expect. Each test writes synthetic
 * stems into a temporary folder and builds a StemUploadPlan through the fixture. It then runs
 * estimateStemZip and buildStemArchive on the plan and checks the result fields and what is left
 * on disk. Archive contents are read twice: once as a python3 zipfile listing, and once through
 * juce::ZipFile, whose entries are decoded back to samples and compared with the values expected
 * at each timeline position. The last tests drive StemArchiveWriter directly: open, then
 * beginEntry, writeEntryData and endEntry for each entry, then finish.
 */
#include "mixvane/stems/StemArchive.h"
#include "mixvane/stems/StemArchiveWriter.h"
#include "tests/stems/StemTestFiles.h"
#include "tests/support/CorruptCaptureFiles.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace StemTestFiles;

namespace
{
    // The smallest int64 marks a timeline start as unknown; planFor uses it by default, and a stem
    // carrying it is aligned to the bounce's first sample, a shift of 0 in the first test.
    constexpr auto unknownPosition = std::numeric_limits<juce::int64>::min();

    // Python's zipfile is the independent reader: it checks every CRC and lists the central directory.
    const char* const listArchiveScript = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    entries = [{"name": i.filename, "size": i.file_size, "compressedSize": i.compress_size,
                "method": i.compress_type, "flags": i.flag_bits, "date": list(i.date_time)}
               for i in archive.infolist()]
    print(json.dumps({"badEntry": archive.testzip(), "entries": entries}))
)";

    // Returns a void var when python3 cannot be started or prints no valid JSON, so callers check
    // isObject before reading fields; a JSON null from testzip, meaning no bad entry, reads back
    // as a void property.
    juce::var listArchive (const juce::File& zipFile)
    {
        juce::ChildProcess python;

        if (! python.start (juce::StringArray { "python3", "-c", listArchiveScript, zipFile.getFullPathName() },
                            juce::ChildProcess::wantStdOut))
            return {};

        // Output is read until the child closes stdout, so it is complete before the wait, which
        // is capped at 30 seconds.
        const auto output = python.readAllProcessOutput();
        python.waitForProcessToFinish (30000);
        return juce::JSON::parse (output);
    }

    // The archive's real size on disk; tests require it to equal estimateStemZip's byte count
    // exactly.
    juce::int64 bytesInArchive (const StemUploadPlan& plan)
    {
        return plan.zipFile.getSize();
    }
} // namespace

class StemArchiveTest : public testing::Test
{
protected:
    // Each plan entry must point at a real, readable recording, so the stem is written in the
    // given channel and bit format before its path is returned.
    juce::File stemFile (const juce::String& name, StemFormat format, juce::int64 length)
    {
        const auto file = temporary.getChildFile (name);
        writeStem (file, format, length);
        return file;
    }

    // The zip goes into the subfolder "Stems 1f", created here because buildStemArchive writes
    // into an existing folder; the failure test points zipFile at a folder that was never created.
    // zipName becomes the folder inside the archive.
    StemUploadPlan planFor (std::vector<StemPlanEntry> stems, juce::int64 samples,
                            juce::int64 timelineStart = unknownPosition)
    {
        StemUploadPlan plan;
        plan.stems = std::move (stems);
        plan.samples = samples;
        plan.timelineStartSamples = timelineStart;
        plan.zipName = "Anthem stems";
        plan.zipFile = temporary.getChildFile ("Stems 1f/Anthem stems.zip");
        plan.zipFile.getParentDirectory().createDirectory();
        return plan;
    }

    TemporaryFolder temporary;
};

TEST_F (StemArchiveTest, IndependentReaderFindsEveryStemInOrderWithItsSizeAndCrc)
{
    // More than two blocks of frames, so block edges fall inside every stem.
    constexpr juce::int64 bounceSamples = 150'000;
    // The stems start 1000 samples before, 1000 after, exactly at, and at an unknown position
    // relative to this start, covering positive, negative and zero shifts.
    constexpr juce::int64 bounceStart = 100'000;

    struct Stem
    {
        const char* name;
        StemFormat format;
        juce::int64 timelineStart;
        const char* expectedEntry;
    };

    // Repeats of "Drums" are numbered regardless of case, and expectedEntry is the path each stem
    // must take, in plan order.
    const Stem stems[] = {
        { "Drums", { 2, 24 }, bounceStart - 1000, "Anthem stems/Drums.wav" },
        { "Drums", { 1, 16 }, bounceStart + 1000, "Anthem stems/Drums 2.wav" },
        { "drums", { 4, 32 }, bounceStart, "Anthem stems/drums 3.wav" },
        { "Bäss ü", { 2, 24 }, unknownPosition, "Anthem stems/Bäss ü.wav" },
    };

    std::vector<StemPlanEntry> entries;

    // Naming each source file after its expected entry keeps the temporary files distinct; every
    // stem records 120,000 samples, fewer than the 150,000 bounced.
    for (const auto& stem : stems)
        entries.push_back (entry (
            stemFile (
                juce::String (juce::CharPointer_UTF8 (stem.expectedEntry)).fromLastOccurrenceOf ("/", false, false),
                stem.format, 120'000),
            juce::CharPointer_UTF8 (stem.name), stem.timelineStart));

    // A stem whose file is gone is left out and takes no name.
    entries.insert (entries.begin() + 1, entry (temporary.getChildFile ("missing.wav"), "Drums", bounceStart));

    // The estimate and the build read the same plan; the estimate must predict the skipped stem as
    // well, counting 4 and matching the written size to the byte.
    const auto plan = planFor (entries, bounceSamples, bounceStart);
    const auto estimate = estimateStemZip (plan);
    const auto result = buildStemArchive (plan, {});

    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.count, 4);
    EXPECT_EQ (result.zipFile, plan.zipFile);
    // A zip build fills zipFile and leaves folder empty; the folder save fills them the other way
    // round.
    EXPECT_EQ (result.folder, juce::File());
    EXPECT_EQ (estimate.stemCount, 4);
    EXPECT_EQ (bytesInArchive (plan), estimate.zipBytes);

    const auto listing = listArchive (plan.zipFile);
    ASSERT_TRUE (listing.isObject()) << "python3 could not read the archive";
    EXPECT_TRUE (listing["badEntry"].isVoid()) << "bad CRC in " << listing["badEntry"].toString();

    const auto* listed = listing["entries"].getArray();
    ASSERT_NE (listed, nullptr);
    // Only the four readable stems are listed, in plan order, so listing index matches stems
    // index.
    ASSERT_EQ (listed->size(), 4);

    juce::ZipFile archive (plan.zipFile);

    for (int index = 0; index < 4; ++index)
    {
        const auto& stem = stems[index];
        const auto& item = listed->getReference (index);
        // Output has at most two channels, so the 4-channel stem is checked as stereo.
        const auto channels = std::min (stem.format.channels, 2);

        SCOPED_TRACE (stem.expectedEntry);
        EXPECT_EQ (item["name"].toString(), juce::String (juce::CharPointer_UTF8 (stem.expectedEntry)));
        // Entries are 24-bit whatever the source depth: stereo is 44 + 2 × 150,000 × 3 = 900,044
        // bytes and mono is 450,044.
        EXPECT_EQ ((juce::int64) item["size"], 44 + channels * bounceSamples * 3);
        EXPECT_EQ ((juce::int64) item["compressedSize"], (juce::int64) item["size"]);
        // Method 0 is the ZIP stored method, hence equal sizes above; flag bit 0x0800 declares
        // UTF-8 names, which "Bäss ü" needs.
        EXPECT_EQ ((int) item["method"], 0);
        EXPECT_EQ ((int) item["flags"] & 0x0800, 0x0800);

        // ZipFile entries come in the same order as the listing; the unique_ptr owns and frees
        // each entry stream.
        const auto written =
            readWrittenStem (std::unique_ptr<juce::InputStream> (archive.createStreamForEntry (index)));
        ASSERT_EQ (written.channels, channels);
        EXPECT_EQ (written.bits, 24);
        EXPECT_EQ (written.sampleRate, 48000.0);
        ASSERT_EQ ((juce::int64) written.samples[0].size(), bounceSamples);

        // Each output sample is the stem's sample recorded at the same position, else silence.
        const auto shift = stem.timelineStart == unknownPosition ? 0 : bounceStart - stem.timelineStart;

        for (int channel = 0; channel < channels; ++channel)
        {
            for (juce::int64 sample = 0; sample < bounceSamples; ++sample)
            {
                // For the first Drums (start 99,000) the shift is 1000, so output 0 holds source
                // 1000, and from output 119,000 on the source reaches 120,000 and silence is
                // expected. For the second Drums (start 101,000) the shift is −1000, which
                // silences the first 1000 outputs.
                const auto source = sample + shift;
                const auto expected =
                    source >= 0 && source < 120'000 ? expectedValue24 (stem.format, source, channel) : 0;

                if (written.samples[(size_t) channel][(size_t) sample] != expected)
                {
                    ADD_FAILURE() << "channel " << channel << " sample " << sample;
                    // Stopping at a channel's first mismatch keeps a misaligned stem from
                    // reporting 150,000 failures.
                    break;
                }
            }
        }
    }
}

TEST_F (StemArchiveTest, LoopedStemTakesTheSamplesRecordedAtEachPosition)
{
    // The bounce jumps back 40,000 samples at file sample 70,000 and plays the loop again. The stem starts
    // later, follows the same jump, and stops before the bounce ends.
    auto plan = planFor ({}, 130'000, 48'000);
    // Read as pairs of file sample and host position, as the comment above describes: file sample
    // 70,000 plays at 78,000 instead of 118,000.
    plan.timeline = { { 0, 48'000 }, { 70'000, 78'000 } };

    // The stem's sample 0 sits at 50,000 and its sample 68,000 jumps back to 78,000; with 110,000
    // samples it covers 50,000 to 117,999 and then 78,000 to 119,999.
    const std::vector<TimelinePoint> stemTimeline { { 0, 50'000 }, { 68'000, 78'000 } };
    constexpr juce::int64 stemLength = 110'000;
    plan.stems = { entry (stemFile ("looped.wav", { 1, 24 }, stemLength), "Keys", 50'000, stemTimeline) };

    const auto result = buildStemArchive (plan, {});
    ASSERT_EQ (result.error, "");

    // True where either pass of the stem recorded something at that host position, with the ranges
    // worked out from stemTimeline and stemLength.
    const auto stemRecorded = [&] (juce::int64 position)
    { return (position >= 50'000 && position < 118'000) || (position >= 78'000 && position < 120'000); };

    juce::ZipFile archive (plan.zipFile);
    const auto written = readWrittenStem (std::unique_ptr<juce::InputStream> (archive.createStreamForEntry (0)));
    ASSERT_EQ (written.samples.size(), 1u);
    ASSERT_EQ (written.samples[0].size(), 130'000u);

    int wrong = 0;

    for (juce::int64 sample = 0; sample < 130'000; ++sample)
    {
        // For example, bounce sample 70,000 maps to 78,000 and sample 129,999 to 137,999, which
        // lies past the stem's end and so must be silent.
        const auto position = hostPositionOf (plan.timeline, sample);
        const auto source = sourceSampleOf (written.samples[0][(size_t) sample]);
        // A sample is right if it came from a stem sample recorded at this same host position,
        // from either pass of the loop, or if it is silent where the stem recorded nothing.
        const auto right = source.has_value()
                               ? *source < stemLength && hostPositionOf (stemTimeline, *source) == position
                               : ! stemRecorded (position);

        // Only the first four wrong samples are reported, but every wrong one is counted.
        if (! right && ++wrong < 5)
            ADD_FAILURE() << "sample " << sample << " at position " << position;
    }

    EXPECT_EQ (wrong, 0);
}

TEST_F (StemArchiveTest, EstimateOfExactlyTheLimitIsAcceptedAndOneSampleMoreIsRefused)
{
    // One mono stem: 22 + 3 x samples + 2 x the entry name's bytes + 120 = 4,000,000,000.
    auto plan = planFor ({ entry (stemFile ("short.wav", { 1, 24 }, 10), "Stem", 0) }, 0, 0);
    const juce::String entryName = "Anthem stems/Stem.wav";
    // The entry name is 21 bytes, so samples = (4,000,000,000 − 22 − 120 − 42) / 3 = 1,333,333,272
    // exactly. The constants are consistent with a ZIP end record, a 44-byte WAV header plus
    // 30-byte local and 46-byte central headers, and the name stored in both headers.
    plan.samples = (4'000'000'000 - 22 - 120 - 2 * (juce::int64) entryName.getNumBytesAsUTF8()) / 3;
    ASSERT_EQ (estimateStemZip (plan).zipBytes, 4'000'000'000);

    // Accepted: it starts writing, so stop it at the first block rather than write 4 GB.
    int progressCalls = 0;
    // Returning false from the first progress call cancels after one block; reaching that call
    // shows the size check passed.
    const auto accepted = buildStemArchive (plan,
                                            [&] (double)
                                            {
                                                ++progressCalls;
                                                return false;
                                            });
    EXPECT_EQ (accepted.error, "Cancelled.");
    EXPECT_EQ (progressCalls, 1);
    EXPECT_FALSE (plan.zipFile.exists());

    plan.samples += 1;
    // One more 24-bit mono sample adds 3 bytes, taking the estimate just over the limit.
    EXPECT_EQ (estimateStemZip (plan).zipBytes, 4'000'000'003);

    // The refusal comes before any writing: progressCalls stays at 1 from the earlier build and no
    // file appears, while both sizes print as 4.0 GB after rounding.
    const auto refused = buildStemArchive (plan,
                                           [&] (double)
                                           {
                                               ++progressCalls;
                                               return true;
                                           });
    EXPECT_EQ (refused.error, "The stems are too big to send at once (4.0 GB, the limit is 4.0 GB).");
    EXPECT_EQ (refused.zipFile, juce::File());
    EXPECT_EQ (progressCalls, 1);
    EXPECT_FALSE (plan.zipFile.exists());
}

TEST_F (StemArchiveTest, CancelStopsWithinABlockAndLeavesNoArchive)
{
    // Two stereo stems of 300,000 bounce samples each; progress counts frames over all stems,
    // 600,000 in total.
    auto plan =
        planFor ({ entry (stemFile ("a.wav", { 2, 24 }, 1000), "A"), entry (stemFile ("b.wav", { 2, 24 }, 1000), "B") },
                 300'000);

    // A stale archive from an earlier attempt is replaced, and removed with the cancelled one.
    plan.zipFile.replaceWithText ("stale");

    std::vector<double> fractions;
    // Blocks are 65,536 frames, so a stem takes four full blocks and one of 37,856 frames, and the
    // false returned by the third call lands inside the first stem.
    const auto result = buildStemArchive (plan,
                                          [&] (double fraction)
                                          {
                                              fractions.push_back (fraction);
                                              return fractions.size() < 3;
                                          });

    EXPECT_EQ (result.error, "Cancelled.");
    EXPECT_EQ (result.zipFile, juce::File());
    // Cancelling removes the partial archive, and with it the stale file it had replaced.
    EXPECT_FALSE (plan.zipFile.exists());
    ASSERT_EQ (fractions.size(), 3u);
    // The first report comes after one block: 65,536 / 600,000, about 0.109.
    EXPECT_DOUBLE_EQ (fractions[0], 65536.0 / 600'000.0);
}

TEST_F (StemArchiveTest, CancelFromTheMessageThreadEndsAPoolJobWithoutForce)
{
    // Far more than a test should write: only the cancel ends this job early.
    const auto plan = planFor ({ entry (stemFile ("a.wav", { 2, 24 }, 1000), "A") }, 20'000'000);

    // Atomics are used because the pool thread writes progress and reads cancel while the test
    // thread does the reverse.
    std::atomic<bool> cancel { false };
    std::atomic<double> progress { 0.0 };
    StemZipResult result;

    // A single pool thread runs the build; 20,000,000 stereo 24-bit samples would be about 120 MB,
    // so the job is still writing when cancel is set.
    juce::ThreadPool pool (1);
    pool.addJob (
        [&]
        {
            result = buildStemArchive (plan,
                                       [&] (double fraction)
                                       {
                                           progress = fraction;
                                           return ! cancel.load();
                                       });
        });

    // Pumps the message loop until a first block is reported, so the cancel lands mid-build rather
    // than before it starts.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return progress.load() > 0.0; }));
    cancel = true;

    // Passing false leaves the running job uninterrupted: removeAllJobs waits up to 30 seconds for
    // it to return after its progress callback answers false.
    EXPECT_TRUE (pool.removeAllJobs (false, 30000));
    EXPECT_EQ (result.error, "Cancelled.");
    EXPECT_LT (progress.load(), 1.0);
    EXPECT_FALSE (plan.zipFile.exists());
}

TEST_F (StemArchiveTest, ProgressRisesToOneOverAllStems)
{
    // 140,000 samples make three blocks per stem, 65,536 + 65,536 + 8,928, whatever the stem's
    // format.
    const auto plan = planFor (
        { entry (stemFile ("a.wav", { 1, 24 }, 10), "A"), entry (stemFile ("b.wav", { 2, 16 }, 10), "B") }, 140'000);

    std::vector<double> fractions;
    const auto result = buildStemArchive (plan,
                                          [&] (double fraction)
                                          {
                                              fractions.push_back (fraction);
                                              return true;
                                          });

    ASSERT_EQ (result.error, "");
    ASSERT_EQ (fractions.size(), 6u); // three blocks per stem
    EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
    // Both stems' frames share one total, so the fractions never fall and the last is exactly 1.0.
    EXPECT_DOUBLE_EQ (fractions.back(), 1.0);
}

TEST_F (StemArchiveTest, BounceOfNoSamplesGivesHeaderOnlyEntries)
{
    const auto plan = planFor (
        { entry (stemFile ("a.wav", { 2, 24 }, 100), "A"), entry (stemFile ("b.wav", { 1, 24 }, 100), "B") }, 0);

    auto progressCalled = false;
    // With zero samples there is no data block, so progress is never reported; each entry is only
    // a 44-byte header, and the estimate still matches.
    const auto result = buildStemArchive (plan,
                                          [&] (double)
                                          {
                                              progressCalled = true;
                                              return true;
                                          });

    ASSERT_EQ (result.error, "");
    EXPECT_FALSE (progressCalled);
    EXPECT_EQ (bytesInArchive (plan), estimateStemZip (plan).zipBytes);

    const auto listing = listArchive (plan.zipFile);
    ASSERT_TRUE (listing.isObject());
    EXPECT_TRUE (listing["badEntry"].isVoid());

    for (const auto& item : *listing["entries"].getArray())
        EXPECT_EQ ((int) item["size"], 44);
}

TEST_F (StemArchiveTest, FailuresNameTheProblemAndLeaveNothing)
{
    struct Case
    {
        const char* what;
        bool stemExists;
        bool takeFolderExists;
        const char* sentence;
    };

    const Case cases[] = {
        { "no stem can be opened", false, true, "No stem was recorded." },
        { "the archive cannot be created", true, false, "Couldn't write the stems zip." },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        const auto stem =
            testCase.stemExists ? stemFile ("a.wav", { 2, 24 }, 100) : temporary.getChildFile ("gone.wav");
        auto plan = planFor ({ entry (stem, "A") }, 1000);

        // The build does not create this parent folder; planFor created only "Stems 1f", so
        // opening the archive fails.
        if (! testCase.takeFolderExists)
            plan.zipFile = temporary.getChildFile ("no such take/Anthem stems.zip");

        const auto result = buildStemArchive (plan, {});
        EXPECT_EQ (result.error, testCase.sentence);
        EXPECT_EQ (result.zipFile, juce::File());
        EXPECT_FALSE (plan.zipFile.exists());
    }
}

TEST_F (StemArchiveTest, EstimateOfUnreadableStemsIsTheEndRecordAlone)
{
    const auto notAudio = temporary.getChildFile ("notes.wav");
    notAudio.replaceWithText ("not a wave file");

    const auto plan = planFor ({ entry (notAudio, "A"), entry (temporary.getChildFile ("gone.wav"), "B") }, 48'000);
    const auto estimate = estimateStemZip (plan);

    EXPECT_EQ (estimate.stemCount, 0);
    // With no readable stem, only the 22-byte end record is counted.
    EXPECT_EQ (estimate.zipBytes, 22);
}

TEST_F (StemArchiveTest, AStemWhoseHeaderNoCaptureHasCountsAsUnreadable)
{
    // Every damaged-header file must be skipped by both the estimate and the build, just as a
    // missing file is.
    for (const auto& testCase : CorruptCaptureFiles::cases())
    {
        SCOPED_TRACE (testCase.description);
        const auto stem = CorruptCaptureFiles::write (temporary.getChildFile ("corrupt.wav"), testCase);
        const auto plan = planFor ({ entry (stem, "A") }, 1000);

        EXPECT_EQ (estimateStemZip (plan).stemCount, 0);
        EXPECT_EQ (buildStemArchive (plan, {}).error, "No stem was recorded.");
        EXPECT_FALSE (plan.zipFile.exists());
    }
}

TEST_F (StemArchiveTest, HostileNamesStayInsideTheArchiveFolder)
{
    auto plan = planFor ({}, 10);
    // ".." cannot serve as a folder, so the archive folder falls back to "Stems".
    plan.zipName = "..";

    for (const auto* name : { "../../evil", "/etc/passwd", "..", "a\\b", ":*?" })
        plan.stems.push_back (
            entry (stemFile ("stem" + juce::String (plan.stems.size()) + ".wav", { 1, 24 }, 10), name));

    const auto result = buildStemArchive (plan, {});
    ASSERT_EQ (result.error, "");

    const auto listing = listArchive (plan.zipFile);
    ASSERT_TRUE (listing.isObject());

    juce::StringArray names;

    for (const auto& item : *listing["entries"].getArray())
        names.add (item["name"].toString());

    // Slashes and backslashes are dropped, dots stay, and a name with nothing legal left becomes
    // "Stem"; entries keep plan order.
    EXPECT_EQ (names.joinIntoString ("|"),
               "Stems/....evil.wav|Stems/etcpasswd.wav|Stems/...wav|Stems/ab.wav|Stems/Stem.wav");
}

TEST_F (StemArchiveTest, OddStemsAreWrittenAsTheyAre)
{
    const auto emptyStem = temporary.getChildFile ("empty.wav");
    writeStem (emptyStem, { 2, 24 }, 0);

    const auto otherRate = temporary.getChildFile ("44k.wav");
    writeStem (otherRate, { 1, 24 }, 1000, 44100.0);

    const auto zeroBytes = temporary.getChildFile ("zero.wav");
    zeroBytes.create();

    // The zero-byte file cannot be opened, so it is skipped and the count is 2; the 0-sample WAV
    // is readable and comes out as 2000 samples of silence.
    const auto plan = planFor (
        { entry (emptyStem, "Empty", 0), entry (zeroBytes, "Zero", 0), entry (otherRate, "Other", 0) }, 2000, 0);
    const auto result = buildStemArchive (plan, {});

    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.count, 2);

    juce::ZipFile archive (plan.zipFile);
    ASSERT_EQ (archive.getNumEntries(), 2);

    // A stem that recorded nothing is silence of the bounce's length.
    const auto empty = readWrittenStem (std::unique_ptr<juce::InputStream> (archive.createStreamForEntry (0)));
    ASSERT_EQ (empty.channels, 2);
    ASSERT_EQ (empty.samples[0].size(), 2000u);
    EXPECT_TRUE (
        std::all_of (empty.samples[1].begin(), empty.samples[1].end(), [] (int sample) { return sample == 0; }));

    // Sample rates are never mixed by the plan; a stem keeps its own rate in its header.
    const auto other = readWrittenStem (std::unique_ptr<juce::InputStream> (archive.createStreamForEntry (1)));
    EXPECT_EQ (other.sampleRate, 44100.0);
    // The 44,100 Hz stem is not resampled: it still holds the bounce's 2000 samples, stored under
    // its own rate.
    EXPECT_EQ (other.samples[0].size(), 2000u);
}

TEST_F (StemArchiveTest, WriterStampsEveryEntryWithTheLocalTimeItWasOpened)
{
    const auto zipFile = temporary.getChildFile ("dated.zip");

    struct Case
    {
        juce::Time time;
        std::vector<int> date;
    };

    // juce::Time counts months from zero, so 11 is listed as 12; ZIP times keep seconds in
    // two-second steps, so 59 becomes 58.
    const Case cases[] = {
        { juce::Time (2026, 11, 14, 17, 45, 59), { 2026, 12, 14, 17, 45, 58 } }, // seconds in steps of two
        { juce::Time (1975, 0, 2, 3, 4, 6), { 1980, 1, 2, 3, 4, 6 } },           // years before 1980 count as 1980
    };

    for (const auto& testCase : cases)
    {
        // Deleting first makes each case start a fresh archive.
        zipFile.deleteFile();
        auto writer = StemArchiveWriter::open (zipFile, testCase.time);
        ASSERT_NE (writer, nullptr);

        for (const auto* name : { "a.wav", "b.wav" })
        {
            // beginEntry takes the entry's size before any of its data; 3 matches "abc".
            writer->beginEntry (name, 3);
            writer->writeEntryData ("abc", 3);
            writer->endEntry();
        }

        ASSERT_TRUE (writer->finish());
        // Destroying the writer closes the file before python3 reads it.
        writer.reset();

        const auto listing = listArchive (zipFile);
        ASSERT_TRUE (listing.isObject());
        EXPECT_TRUE (listing["badEntry"].isVoid());

        for (const auto& item : *listing["entries"].getArray())
        {
            std::vector<int> date;

            for (const auto& part : *item["date"].getArray())
                date.push_back ((int) part);

            // Each entry carries the time passed to open, not the time the entry was written.
            EXPECT_EQ (date, testCase.date);
        }
    }
}

TEST_F (StemArchiveTest, WriterReportsAFullDiskWhenItFinishes)
{
    // Writes to /dev/full fail with "no space left"; they show once the end record is flushed.
    auto writer = StemArchiveWriter::open (juce::File ("/dev/full"), juce::Time::getCurrentTime());
    ASSERT_NE (writer, nullptr);

    writer->beginEntry ("a.wav", 3);
    writer->writeEntryData ("abc", 3);
    writer->endEntry();
    // finish reports false when the underlying writes have failed, even though each earlier call
    // gave no sign of it.
    EXPECT_FALSE (writer->finish());
}
