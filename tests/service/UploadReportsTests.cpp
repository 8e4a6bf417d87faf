/*
 * Tests UploadReports::copy, which copies the JSON files directly inside a take folder into a
 * report folder named from the given time and the take folder's name, then keeps only the twenty
 * report folders with the greatest names. The fixture builds a take with two JSON files, a
 * non-JSON file and a nested JSON file, so the tests can show which files are copied. The
 * report-folder listing ignores plain files, so the checks on pruning see folders only.
 */
#include "mixvane/service/UploadReports.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

class UploadReportsTest : public testing::Test
{
protected:
    UploadReportsTest()
    {
        // The nested JSON file and the wav file must not be copied, which shows that only
        // top-level JSON files are taken.
        takeFolder.getChildFile ("nested").createDirectory();
        takeFolder.getChildFile ("master.json").replaceWithText (R"({"capture":26})");
        takeFolder.getChildFile ("Stem 0.json").replaceWithText (R"({"stem":0})");
        takeFolder.getChildFile ("Slot 0.wav").replaceWithText ("audio");
        takeFolder.getChildFile ("nested/deeper.json").replaceWithText ("{}");
    }

    /** Report folders named for successive days, oldest first. */
    void makeReportFolders (int count)
    {
        // Day numbers fill two digits, so names sort in day order; the take part uses the day in
        // hex, so day 10 ends in "Stems a".
        for (int day = 1; day <= count; ++day)
            reportsFolder.getChildFile (juce::String::formatted ("2026-01-%02d 10-00-00 Stems %x", day, day))
                .createDirectory();
    }

    juce::StringArray reportFolderNames() const
    {
        juce::StringArray names;

        // Only folders are listed, so loose files never count among the kept reports.
        for (const auto& folder : reportsFolder.findChildFiles (juce::File::findDirectories, false))
            names.add (folder.getFileName());

        names.sort (false);
        return names;
    }

    TemporaryFolder temporary;
    const juce::File takeFolder = temporary.getChildFile ("Captures/Stems 1a");
    const juce::File reportsFolder = temporary.getChildFile ("Reports");
    const juce::Time now { 2026, 1, 14, 9, 5, 7, 0, true }; // 14 February 2026, local time
};

TEST_F (UploadReportsTest, CopiesOnlyTheTakeFoldersOwnJsonFilesUnderTimeAndTakeName)
{
    // A report folder with the same name already exists, so copy must reuse it and overwrite its
    // stale master.json.
    const auto report = reportsFolder.getChildFile ("2026-02-14 09-05-07 Stems 1a");
    report.createDirectory();
    report.getChildFile ("master.json").replaceWithText ("stale");

    UploadReports::copy (takeFolder, reportsFolder, now);

    EXPECT_EQ (reportFolderNames(), juce::StringArray ("2026-02-14 09-05-07 Stems 1a"));
    EXPECT_EQ (report.getChildFile ("master.json").loadFileAsString(), R"({"capture":26})");
    EXPECT_EQ (report.getChildFile ("Stem 0.json").loadFileAsString(), R"({"stem":0})");
    // Two entries mean the wav file and the nested folder were left behind.
    EXPECT_EQ (report.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_TRUE (takeFolder.getChildFile ("master.json").existsAsFile()); // copied, not moved
}

TEST_F (UploadReportsTest, TakeWithoutJsonMakesNoReportFolder)
{
    takeFolder.getChildFile ("master.json").deleteFile();
    takeFolder.getChildFile ("Stem 0.json").deleteFile();

    UploadReports::copy (takeFolder, reportsFolder, now);

    EXPECT_TRUE (reportFolderNames().isEmpty());
}

TEST_F (UploadReportsTest, KeepsTheTwentyGreatestNamesAndLeavesLooseFiles)
{
    struct Case
    {
        int existing;
        bool takeHasJson;
        juce::String smallestKept;
    };

    // With 25 folders and no new report, the 20 greatest names keep days 6 to 25. A new report
    // makes 26, so day 7 becomes the smallest kept. With exactly 20, nothing is removed. The loose
    // file, whose name sorts first, survives every step.
    for (const auto& step :
         { Case { 25, false, "2026-01-06 10-00-00 Stems 6" }, Case { 25, true, "2026-01-07 10-00-00 Stems 7" },
           Case { 20, false, "2026-01-01 10-00-00 Stems 1" } })
    {
        SCOPED_TRACE (juce::String (step.existing) + (step.takeHasJson ? " with a new report" : " alone"));
        reportsFolder.deleteRecursively();
        makeReportFolders (step.existing);
        const auto looseFile = reportsFolder.getChildFile ("2020-01-01 00-00-00 Stems 0");
        looseFile.replaceWithText ("not a folder");

        if (! step.takeHasJson)
            for (const auto& json : takeFolder.findChildFiles (juce::File::findFiles, false, "*.json"))
                json.deleteFile();

        UploadReports::copy (takeFolder, reportsFolder, now);

        const auto names = reportFolderNames();
        EXPECT_EQ (names.size(), 20);
        EXPECT_EQ (names[0], step.smallestKept);
        EXPECT_EQ (names.contains ("2026-02-14 09-05-07 Stems 1a"), step.takeHasJson);
        EXPECT_TRUE (looseFile.existsAsFile());

        // Earlier steps delete the take's JSON files, so master.json is written back to give the
        // next step one JSON file to copy.
        takeFolder.getChildFile ("master.json").replaceWithText ("{}");
    }
}
