/*
 * Checks that cleaning the captures folder removes take folders and captured wav files older than
 * 72 hours and keeps everything else, and that it does nothing when there is no captures folder.
 * Each entry is created and aged through its modification time, and after one cleanup its presence
 * is compared with the expected outcome.
 */
#include "tests/capture/CaptureRig.h"
#include "shared/capture/CapturesFolder.h"

#include <gtest/gtest.h>

TEST (CaptureCleanup, RemovesTakeFoldersAndBouncesOlderThan72Hours)
{
    struct Entry
    {
        const char* name;
        bool isFolder;
        int ageHours;
        bool kept;
    };

    // The 73- and 71-hour pairs sit one hour on either side of the limit; the json file,
    // Notes.wav, Reports and a bare Stems folder are old yet kept, so the name decides what may
    // go, not age alone.
    const Entry entries[] = {
        { "Stems 1f", true, 73, false },
        { "Stems 2a", true, 71, true },
        { "Velmora Mixvane 2025-12-30 01-02-03.wav", false, 73, false },
        { "Velmora Mixvane 2025-12-31 01-02-03.wav", false, 71, true },
        { "Velmora Mixvane 2025-12-30 01-02-03 trimmed.wav", false, 73, false },
        { "Velmora Mixvane 2025-12-30 01-02-03.json", false, 73, true },
        { "Notes.wav", false, 73, true },
        { "Reports", true, 73, true },
        { "Stems", true, 73, true },
    };

    TestEnvironment test;
    const auto captures = test.folders.getCapturesFolder();
    const auto now = test.clock.currentTimeMillis();

    for (const auto& entry : entries)
    {
        const auto item = captures.getChildFile (entry.name);

        // Folders get a file inside, so the cleanup has to remove folders that are not empty.
        if (entry.isFolder)
            ASSERT_TRUE (item.getChildFile ("slot-0.wav").create().wasOk());
        else
            ASSERT_TRUE (item.create().wasOk());

        // Ages count back from the test clock: 73 hours sets the time 262,800,000 ms before now.
        ASSERT_TRUE (item.setLastModificationTime (juce::Time (now - (juce::int64) entry.ageHours * 3600 * 1000)));
    }

    CapturesFolder::cleanOldCaptures (test);

    for (const auto& entry : entries)
        EXPECT_EQ (captures.getChildFile (entry.name).exists(), entry.kept) << entry.name;
}

TEST (CaptureCleanup, WithoutACapturesFolderNothingHappens)
{
    TestEnvironment test;
    CapturesFolder::cleanOldCaptures (test);
    EXPECT_FALSE (test.folders.getCapturesFolder().exists());

    FoldersWithoutData folders (test.temporaryFolder.getFolder());
    CapturesFolder::cleanOldCaptures (Environment { test.clock, folders, test.host });
}
