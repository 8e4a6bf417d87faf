/*
 * Needs a disk that can be filled on purpose, so SmallTmpfs::run mounts a 64 KiB tmpfs for the
 * lambda and returns a reason when it cannot. With a filler taking half the disk, a 49704-byte
 * mapping must fail with noRoom and leave no file behind. Once the filler is deleted the mapping
 * succeeds, and even with the disk filled again every mapped byte can be written.
 */
#include "platform/SharedFileMapping.h"
#include "tests/support/SmallTmpfs_linux.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    // 12 pages hold only 49152 bytes, so 49704 needs a thirteenth 4096-byte page.
    constexpr size_t mappedSize = 49704; // 13 pages
    constexpr size_t diskSize = 64 * 1024;
    // 32768 + 49704 = 82472 bytes, more than the 65536-byte disk, so the first mapping cannot fit.
    constexpr size_t fillerSize = 32 * 1024;

    void writeFiller (const juce::File& file)
    {
        juce::MemoryBlock filler (fillerSize, true);
        ASSERT_TRUE (file.replaceWithData (filler.getData(), filler.getSize()));
    }

    // Takes every page the disk has left.
    void fillUp (const juce::File& file)
    {
        // O_CREAT recreates the deleted filler, and O_APPEND makes each write add to its end.
        const auto descriptor = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE (descriptor, 0);
        const char page[4096] {};

        // Stops once write returns 0 or -1 for a full disk.
        while (write (descriptor, page, sizeof (page)) > 0)
        {
        }

        close (descriptor);
    }
} // namespace

// A sparse file would map, and the first write into a page the disk has no room for would raise SIGBUS.
TEST (SharedFileMappingOnAFullDisk, MapsNothingUntilTheWholeFileFitsThenReservesIt)
{
    TemporaryFolder folder;
    const auto disk = folder.getChildFile ("disk");
    const auto file = disk.getChildFile ("Velmora Link").getChildFile ("VelmoraLanecast-7.link");

    const auto unavailable =
        SmallTmpfs::run (disk, diskSize,
                         [&]
                         {
                             const auto filler = disk.getChildFile ("filler");
                             writeFiller (filler);

                             {
                                 const SharedFileMapping mapping (file, mappedSize);
                                 EXPECT_EQ (mapping.getData(), nullptr);
                                 EXPECT_EQ (mapping.getFailure(), SharedFileMapping::Failure::noRoom);
                             }

                             // The refused mapping still removes the file it created when it is
                             // destroyed.
                             EXPECT_FALSE (file.exists()) << "its last user removes it";
                             ASSERT_TRUE (filler.deleteFile());

                             const SharedFileMapping mapping (file, mappedSize);
                             ASSERT_NE (mapping.getData(), nullptr);

                             // The disk fills up again, but every page of the file is already ours.
                             fillUp (filler);
                             // Touches every page; this only passes if the pages were already
                             // reserved when the mapping was made.
                             std::memset (mapping.getData(), 0x5a, mappedSize);
                             EXPECT_EQ (static_cast<const char*> (mapping.getData())[mappedSize - 1], 0x5a);
                         });

    // Only a failed mount skips the test; assertions inside the lambda fail it as usual.
    if (unavailable.isNotEmpty())
        GTEST_SKIP() << "a full disk needs a small tmpfs of the test's own, which failed: " << unavailable;
}
