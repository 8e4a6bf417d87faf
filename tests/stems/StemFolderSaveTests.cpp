/*
 * Checks saveStemFilesToFolder, which writes each readable stem as a separate 24-bit WAV of the
 * bounce's length into a folder, creating any missing levels. The fixture records synthetic stems
 * under "take" and builds plans with no zip path. Each test then checks the result fields and,
 * through everythingUnder, the exact set of paths under "chosen". Cases cover numbering against
 * files already present, cancelling through stopAtCall, refusals that create nothing, hostile or
 * overlong names, and a stem whose start lies as far from the bounce as int64 allows.
 */
#include "mixvane/stems/StemFolderSave.h"
#include "tests/stems/StemTestFiles.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace StemTestFiles;

namespace
{
    // Every file and folder under root, as paths relative to it, so a test sees exactly what changed.
    juce::StringArray everythingUnder (const juce::File& root)
    {
        juce::StringArray paths;

        for (const auto& item :
             root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            paths.add (item.getRelativePathFrom (root).replaceCharacter ('\\', '/')); // the same on every system

        // Sorting is case-sensitive, so "Drums 2.wav" comes before "Drums.wav" because a space
        // sorts before a dot; the joined strings in the tests depend on this order.
        paths.sort (false);
        return paths;
    }

    std::function<bool (double)> stopAtCall (int call)
    {
        // The counter lives in a shared_ptr so that every copy of the function, such as one stored
        // in a Case and passed on, counts the same calls. Call n answers false, so stopAtCall(1)
        // cancels at the first report.
        auto calls = std::make_shared<int> (0);
        return [calls, call] (double) { return ++*calls < call; };
    }
} // namespace

class StemFolderSaveTest : public testing::Test
{
protected:
    StemPlanEntry stem (const juce::String& name, StemFormat format = { 2, 24 }, juce::int64 length = 1000)
    {
        // Slot numbers keep rising, so stems with the same name still get distinct recordings.
        const auto file = recorded.getChildFile ("slot-" + juce::String (nextSlot++) + ".wav");
        writeStem (file, format, length);
        return entry (file, name);
    }

    // No zipFile is set, because the folder save receives its target folder separately.
    StemUploadPlan planFor (std::vector<StemPlanEntry> stems, juce::int64 samples = 100'000)
    {
        StemUploadPlan plan;
        plan.stems = std::move (stems);
        plan.samples = samples;
        plan.zipName = "Anthem stems";
        return plan;
    }

    TemporaryFolder temporary;
    juce::File recorded { temporary.getChildFile ("take") };
    juce::File chosen { temporary.getChildFile ("chosen") };
    int nextSlot = 0;

    // Both folders exist before each test, so tests that expect "chosen" untouched compare against
    // a real folder.
    void SetUp() override
    {
        recorded.createDirectory();
        chosen.createDirectory();
    }
};

TEST_F (StemFolderSaveTest, WritesEachStemAsAWavOfTheBouncesLengthIntoNewFolders)
{
    const auto folder = chosen.getChildFile ("Anthem stems/takes");
    const auto result = saveStemFilesToFolder (
        planFor ({ stem ("Drums"), stem ("Drums", { 1, 16 }), stem ("Vox", { 3, 24 }) }), folder, {});

    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.count, 3);
    EXPECT_EQ (result.folder, folder);
    EXPECT_EQ (result.zipFile, juce::File());
    // Both missing levels are created, and the second "Drums" is numbered.
    EXPECT_EQ (everythingUnder (chosen).joinIntoString ("|"),
               "Anthem stems|Anthem stems/takes|Anthem stems/takes/Drums 2.wav|Anthem stems/takes/Drums.wav|Anthem "
               "stems/takes/Vox.wav");

    for (const auto& [name, channels] :
         { std::pair { "Drums.wav", 2 }, std::pair { "Drums 2.wav", 1 }, std::pair { "Vox.wav", 2 } })
    {
        SCOPED_TRACE (name);
        const auto written = readWrittenStem (folder.getChildFile (name));
        EXPECT_EQ (written.channels, channels);
        EXPECT_EQ (written.bits, 24);
        ASSERT_EQ (written.samples.size(), (size_t) channels);
        EXPECT_EQ (written.samples[0].size(), 100'000u);
        // Stereo is 44 + 2 × 100,000 × 3 = 600,044 bytes; Vox's three channels come out as two,
        // and "Drums 2" as mono at 24 bits.
        EXPECT_EQ (folder.getChildFile (name).getSize(), 44 + channels * 100'000 * 3);
    }
}

TEST_F (StemFolderSaveTest, NeverTouchesWhatTheFolderHeldBefore)
{
    // This file already carries the first stem's name, so the save must number the new drums
    // "Drums 2.wav" and leave this one as it is.
    chosen.getChildFile ("Drums.wav").replaceWithText ("the user's own drums");
    chosen.getChildFile ("notes.txt").replaceWithText ("keep me");
    const auto before = everythingUnder (chosen);

    struct Case
    {
        const char* what;
        std::function<bool (double)> progress;
        const char* error;
    };

    // The third progress report answers false; the case name places it in the second stem, after
    // the first file was already complete.
    const Case cases[] = {
        { "completed", {}, "" },
        { "cancelled in the second stem", stopAtCall (3), "Cancelled." },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        const auto result =
            saveStemFilesToFolder (planFor ({ stem ("Drums"), stem ("Bass") }), chosen, testCase.progress);

        EXPECT_EQ (result.error, testCase.error);
        EXPECT_EQ (chosen.getChildFile ("Drums.wav").loadFileAsString(), "the user's own drums");
        EXPECT_EQ (chosen.getChildFile ("notes.txt").loadFileAsString(), "keep me");

        if (result.error.isEmpty())
        {
            EXPECT_EQ (everythingUnder (chosen).joinIntoString ("|"), "Bass.wav|Drums 2.wav|Drums.wav|notes.txt");
            EXPECT_EQ (readWrittenStem (chosen.getChildFile ("Drums 2.wav")).samples[0].size(), 100'000u);
            // The new files are deleted so the cancelled case starts from the same contents.
            chosen.getChildFile ("Bass.wav").deleteFile();
            chosen.getChildFile ("Drums 2.wav").deleteFile();
        }
        else
        {
            // The already finished first stem is removed too, so the folder matches its earlier
            // listing exactly.
            EXPECT_EQ (everythingUnder (chosen), before);
            EXPECT_EQ (result.folder, juce::File());
        }
    }
}

TEST_F (StemFolderSaveTest, CancelRemovesTheFoldersItCreated)
{
    // Neither "new" nor "new/deeper" exists beforehand; the first report cancels, and both created
    // levels are removed while "chosen" stays.
    const auto result =
        saveStemFilesToFolder (planFor ({ stem ("Drums") }), chosen.getChildFile ("new/deeper"), stopAtCall (1));

    EXPECT_EQ (result.error, "Cancelled.");
    EXPECT_EQ (result.folder, juce::File());
    EXPECT_TRUE (chosen.isDirectory());
    EXPECT_TRUE (everythingUnder (chosen).isEmpty());
}

TEST_F (StemFolderSaveTest, RefusalsCreateNothing)
{
    const auto blocker = chosen.getChildFile ("blocker");
    blocker.replaceWithText ("a file, not a folder");

    // 44 + 6 x samples must stay within 4,294,967,295 bytes.
    constexpr juce::int64 longestStereo = (4'294'967'295 - 44) / 6;

    struct Case
    {
        const char* what;
        juce::File folder;
        juce::int64 samples;
        bool stemExists;
        juce::String error;
    };

    // One sample more than longestStereo (715,827,875) gives 44 + 6 × 715,827,876 = 4,294,967,300
    // bytes, past what fits in 32 bits.
    const Case cases[] = {
        { "no stem can be opened", chosen.getChildFile ("out"), 1000, false, "No stem was recorded." },
        { "too long for a WAV file", chosen.getChildFile ("out"), longestStereo + 1, true,
          "The bounce is too long for a WAV file." },
        { "a file stands where the folder goes", blocker, 1000, true,
          "Couldn't create the folder " + blocker.getFullPathName() + "." },
        { "a file stands in the folder's path", blocker.getChildFile ("out"), 1000, true,
          "Couldn't create the folder " + blocker.getChildFile ("out").getFullPathName() + "." },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        // The missing-stem case points at a path under "take" that was never written.
        const auto entry =
            testCase.stemExists ? stem ("Drums") : StemTestFiles::entry (recorded.getChildFile ("gone.wav"), "Drums");
        const auto result = saveStemFilesToFolder (planFor ({ entry }, testCase.samples), testCase.folder, {});

        EXPECT_EQ (result.error, testCase.error);
        EXPECT_EQ (result.folder, juce::File());
        // Only "blocker" may remain: no "out" folder, even partly made, whichever refusal applied.
        EXPECT_EQ (everythingUnder (chosen).joinIntoString ("|"), "blocker");
        EXPECT_EQ (blocker.loadFileAsString(), "a file, not a folder");
    }
}

TEST_F (StemFolderSaveTest, LongestStereoBounceIsAccepted)
{
    constexpr juce::int64 longestStereo = (4'294'967'295 - 44) / 6;
    // 44 + 6 × 715,827,875 = 4,294,967,294 bytes, one below the limit, so it must be accepted and
    // start writing.
    const auto result = saveStemFilesToFolder (planFor ({ stem ("Drums") }, longestStereo), chosen.getChildFile ("out"),
                                               stopAtCall (1));

    // It began writing, so the size passed; the cancel keeps the test from writing 4 GB.
    EXPECT_EQ (result.error, "Cancelled.");
    // The cancel also removes the "out" folder it created.
    EXPECT_TRUE (everythingUnder (chosen).isEmpty());
}

TEST_F (StemFolderSaveTest, NamesFromOutsideNeverLeaveTheFolder)
{
    const auto longName = juce::String::repeatedString ("x", 300);
    // 150 characters of 3 bytes make 450 bytes, so this name is cut to 66 characters, 198 bytes.
    const auto longWideName =
        juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), 150); // 3 UTF-8 bytes each

    std::vector<StemPlanEntry> stems;

    // The two identical long names become 128 x's, then the same followed by " 2".
    for (const auto& name : { juce::String ("../../escaped"), juce::String ("/tmp/absolute"), juce::String (".."),
                              juce::String ("a/b\\c"), longName, longName, longWideName })
        stems.push_back (stem (name, { 1, 24 }, 10));

    const auto folder = chosen.getChildFile ("out");
    const auto result = saveStemFilesToFolder (planFor (stems, 10), folder, {});

    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.count, (int) stems.size());

    const auto written = folder.findChildFiles (juce::File::findFiles, false);
    EXPECT_EQ (written.size(), (int) stems.size());
    // One more for "out" itself, so nothing was written beside or above it.
    EXPECT_EQ (everythingUnder (chosen).size(), (int) stems.size() + 1);

    for (const auto& file : written)
    {
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u) << file.getFileName();
        EXPECT_TRUE (file.hasFileExtension ("wav"));
    }

    EXPECT_TRUE (folder.getChildFile ("....escaped.wav").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("abc.wav").existsAsFile());
    EXPECT_TRUE (folder.getChildFile (juce::String::repeatedString ("x", 128) + " 2.wav").existsAsFile());
}

// A stem whose start lies 64 bits away from the bounce's is written as the silence it is.
TEST_F (StemFolderSaveTest, AStemAsFarFromTheBounceAs64BitsReachIsSilent)
{
    constexpr auto top = std::numeric_limits<juce::int64>::max();

    // The distances between the starts are int64 max and max − 99, so the bounce lies about 2^63
    // samples after the stem's 1000 recorded samples, and every output sample must be zero.
    const std::pair<juce::int64, juce::int64> startsOfBounceAndStem[] = { { top, 0 }, { top - 100, -1 } };

    for (const auto& [bounceStart, stemStart] : startsOfBounceAndStem)
    {
        SCOPED_TRACE (bounceStart);
        auto plan = planFor ({ stem ("Drums") }, 1000);
        plan.timelineStartSamples = bounceStart;
        plan.stems.front().timelineStartSamples = stemStart;

        // Each case writes into its own folder, so the second save finds "Drums.wav" free rather
        // than numbering it.
        const auto folder = chosen.getChildFile ("out " + juce::String (bounceStart));
        const auto result = saveStemFilesToFolder (plan, folder, {});
        ASSERT_EQ (result.error, "");

        const auto written = readWrittenStem (folder.getChildFile ("Drums.wav"));
        ASSERT_EQ (written.channels, 2);

        for (const auto& channel : written.samples)
        {
            ASSERT_EQ (channel.size(), 1000u);
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (int sample) { return sample == 0; }));
        }
    }
}
