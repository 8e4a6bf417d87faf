#include "mixvane/stems/StemArchiveWriter.h"
#include "mixvane/stems/StemFolderSave.h"
#include "tests/stems/StemTestFiles.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

namespace
{
    // A file-size limit behaves like a disk that fills up: the write that reaches it is cut short, and
    // every later write past it fails with EFBIG.
    class FileSizeLimit
    {
    public:
        explicit FileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            const rlimit reduced { bytes, previous.rlim_max };
            applied = setrlimit (RLIMIT_FSIZE, &reduced) == 0;
        }

        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        bool applied = false;

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
} // namespace

TEST (StemFileLimit, AnArchiveCutShortAnywhereIsReportedWhenItFinishes)
{
    // One entry "a.wav" of 100,000 bytes: its local header and name end at 35, its data at 100,035, and the
    // central directory and end record take the last 73 bytes, written in one piece.
    constexpr juce::int64 dataEnd = 100'035;

    struct Case
    {
        const char* name;
        juce::int64 limit;
    };

    const Case cases[] = {
        { "inside the stem data", 50'000 },
        { "inside the central directory", dataEnd + 40 },
        { "before the end record's last byte", dataEnd + 72 },
    };

    TemporaryFolder temporary;
    const std::vector<char> data (100'000, 'x');

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto zipFile = temporary.getChildFile ("cut.zip");
        zipFile.deleteFile();

        auto writer = StemArchiveWriter::open (zipFile, juce::Time::getCurrentTime());
        ASSERT_NE (writer, nullptr);

        auto finished = true;
        {
            FileSizeLimit limit ((rlim_t) testCase.limit);
            ASSERT_TRUE (limit.applied);

            writer->beginEntry ("a.wav", (juce::uint32) data.size());
            writer->writeEntryData (data.data(), data.size());
            writer->endEntry();
            finished = writer->finish();
            writer.reset();
        }

        EXPECT_FALSE (finished);
        EXPECT_EQ (zipFile.getSize(), testCase.limit);
    }

    // Without a limit, the same archive is whole.
    const auto zipFile = temporary.getChildFile ("whole.zip");
    auto writer = StemArchiveWriter::open (zipFile, juce::Time::getCurrentTime());
    ASSERT_NE (writer, nullptr);
    writer->beginEntry ("a.wav", (juce::uint32) data.size());
    writer->writeEntryData (data.data(), data.size());
    writer->endEntry();
    EXPECT_TRUE (writer->finish());
    writer.reset();
    EXPECT_EQ (zipFile.getSize(), dataEnd + 73);
}

TEST (StemFileLimit, AStemCutShortAtItsLastBytesFailsTheSaveAndLeavesNothing)
{
    TemporaryFolder temporary;
    const auto recorded = temporary.getChildFile ("slot-0.wav");
    StemTestFiles::writeStem (recorded, { 2, 24 }, 1000);

    StemUploadPlan plan;
    plan.stems = { StemTestFiles::entry (recorded, "Drums") };
    plan.samples = 100'000;
    plan.zipName = "Anthem stems";

    // The written stem is 44 + 600,000 bytes; the limit takes all but its last 44.
    const auto folder = temporary.getChildFile ("chosen/Stems");
    StemZipResult result;
    {
        FileSizeLimit limit (600'000);
        ASSERT_TRUE (limit.applied);
        result = saveStemFilesToFolder (plan, folder, {});
    }

    EXPECT_EQ (result.error, "Couldn't write Drums.wav (is the disk full?).");
    EXPECT_EQ (result.count, 0);
    EXPECT_FALSE (temporary.getChildFile ("chosen").exists());
}
