/*
 * Checks the memory-mapped link file: its name, size, header and field offsets, how handles and
 * modules share it, when the last user removes it, and how it treats foreign files, symbolic
 * links, folders owned by or open to others, and a full disk. Each test builds a TestEnvironment
 * and maps the file through LanecastLink::Shared, TrackSide or MixSide. It then reads the file
 * back from disk with plain file reads and POSIX stat, so the checks cover the bytes another
 * process would see rather than only the in-memory view.
 */
#include "shared/link/LanecastLink.h"
#include "shared/link/LanecastLinkMixSide.h"
#include "shared/link/LanecastLinkTrackSide.h"
#include "shared/link/LinkAtomic.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/SmallTmpfs_linux.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // 40 header bytes, plus 128 slots of 384 bytes (ending at 49192), plus 16 mix entries of 32
    // bytes: 40 + 49152 + 512 = 49704.
    constexpr juce::int64 linkFileSize = 49704;

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    // Builds the value from the highest byte down, shifting each earlier result left by 8. So
    // bytes 08 07 06 05 04 03 02 01 at offset give 0x0102030405060708, whatever the host's byte
    // order. numBytes must be at most 8, and offset + numBytes must lie within data.
    juce::uint64 littleEndianAt (const juce::MemoryBlock& data, size_t offset, int numBytes)
    {
        juce::uint64 value = 0;

        for (int i = numBytes - 1; i >= 0; --i)
            value = (value << 8) | (juce::uint8) data[offset + (size_t) i];

        return value;
    }

    // ASSERT_TRUE inside a void helper only returns from the helper, so a failed write does not
    // stop the calling test. The folder is set to 0700, the mode the link itself leaves on its
    // folder.
    void writeFile (const juce::File& file, const juce::MemoryBlock& content)
    {
        file.getParentDirectory().createDirectory();
        chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0700);
        ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));
    }

    // Zero-filled content with magic at offset 0 and version at offset 4, both copied in host byte
    // order. The size defaults to the real layout size so that only the value under test differs.
    juce::MemoryBlock validFileWith (juce::uint32 magic, juce::uint32 version, size_t size = linkFileSize)
    {
        juce::MemoryBlock data (size, true);
        data.copyFrom (&magic, 0, 4);
        data.copyFrom (&version, 4, 4);
        return data;
    }

    TEST (LinkFile, NewFileHasTheLayoutSizeMagicAndVersion)
    {
        TestEnvironment environment;
        const auto shared = LanecastLink::Shared::get (environment);
        const auto file = LanecastLink::getLinkFile (environment);

        ASSERT_NE (shared->getView(), nullptr);
        // The name is built from the environment's host process id.
        EXPECT_EQ (file.getFileName(), "VelmoraLanecast-4242.link");
        EXPECT_EQ (file.getSize(), linkFileSize);

        const auto data = bytesOf (file);
        EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (data.getData()), 4), "KNLV");
        // The version field is the four little-endian bytes right after the four-byte magic.
        EXPECT_EQ (littleEndianAt (data, 4, 4), 4u);

        struct stat folderStatus
        {
        };
        ASSERT_EQ (stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &folderStatus), 0);
        // Only the permission bits are compared: the folder must be readable, writable and
        // searchable by its owner alone.
        EXPECT_EQ (folderStatus.st_mode & 0777, 0700u);
    }

    // Writes through the mapping, then checks the bytes on disk at the far end of each area.
    TEST (LinkFile, FieldsLandAtTheirLittleEndianOffsets)
    {
        TestEnvironment environment;
        const auto shared = LanecastLink::Shared::get (environment);
        auto& view = *shared->getView();

        // The last slot and, below, the last mix entry are used, so every offset is checked at the
        // far end of its array.
        auto& slot = view.slots[127];
        LinkAtomic::store (slot.ownerId, (juce::int64) 0x0102030405060708);
        LinkAtomic::store (slot.heartbeatMs, (juce::int64) 0x1112131415161718);
        LinkAtomic::raisePeak (slot.peakLeft, 0.5f);
        LinkAtomic::store (slot.colour, 0xff112233u);
        LinkAtomic::store (slot.included, 1u);
        LanecastLink::writeText (slot.trackName, "Kick");
        LanecastLink::writeText (slot.stemName, "Drums");
        LinkAtomic::store (slot.includeRequestCounter, 0x21222324);
        LanecastLink::writeText (slot.requestedName, "Snare");
        LinkAtomic::store (slot.captureId, (juce::int64) 0x3132333435363738);
        LinkAtomic::store (slot.status, (juce::int32) linkSlotDone);
        LinkAtomic::store (slot.timelineStartSamples, std::numeric_limits<juce::int64>::min());
        LinkAtomic::store (slot.samples, (juce::int64) 48000);
        LinkAtomic::store (slot.sampleRate, 44100);

        auto& entry = view.mixEntries[15];
        LinkAtomic::store (entry.instanceId, (juce::int64) 0x4142434445464748);
        LinkAtomic::store (entry.linkedTrackKey, (juce::int64) -2);

        LinkAtomic::store (view.header.nextCaptureId, (juce::int64) 0x5152535455565758);

        const auto data = bytesOf (LanecastLink::getLinkFile (environment));
        ASSERT_EQ ((juce::int64) data.getSize(), linkFileSize);

        // The slot area starts after the 40-byte header. Slot 127 starts at 40 + 384 * 127 =
        // 48808, and the entry area at 40 + 384 * 128 = 49192.
        const size_t slotBase = 40 + 384 * 127;
        const size_t entryBase = 49192 + 32 * 15;

        struct Expected
        {
            size_t offset;
            int numBytes;
            juce::uint64 value;
        };

        // Text fields are checked by their first four bytes read little-endian. 0x3f000000 is the
        // IEEE-754 bit pattern of 0.5f. The 2 at slotBase + 0x20 is the even sequence value a
        // single write leaves just before the track name's text. 3 is the stored value of
        // linkSlotDone. The minimum int64 reads back as 0x8000000000000000 and -2 as 0xff...fe.
        for (const auto& expected :
             { Expected { 32, 8, 0x5152535455565758 }, Expected { slotBase + 0x00, 8, 0x0102030405060708 },
               Expected { slotBase + 0x08, 8, 0x1112131415161718 }, Expected { slotBase + 0x10, 4, 0x3f000000 },
               Expected { slotBase + 0x18, 4, 0xff112233 }, Expected { slotBase + 0x1C, 4, 1 },
               Expected { slotBase + 0x20, 4, 2 }, Expected { slotBase + 0x24, 4, 0x6b63694b },
               Expected { slotBase + 0x88, 4, 0x6d757244 }, Expected { slotBase + 0xE8, 4, 0x21222324 },
               Expected { slotBase + 0xF8, 4, 0x72616e53 }, Expected { slotBase + 0x158, 8, 0x3132333435363738 },
               Expected { slotBase + 0x160, 4, 3 }, Expected { slotBase + 0x168, 8, 0x8000000000000000 },
               Expected { slotBase + 0x170, 8, 48000 }, Expected { slotBase + 0x178, 4, 44100 },
               Expected { entryBase, 8, 0x4142434445464748 }, Expected { entryBase + 24, 8, 0xfffffffffffffffe } })
        {
            EXPECT_EQ (littleEndianAt (data, expected.offset, expected.numBytes), expected.value)
                << "at offset " << expected.offset;
        }
    }

    TEST (LinkFile, HandlesOfOneModuleShareOneMappingAndTheLastRemovesTheFile)
    {
        TestEnvironment environment;
        const auto file = LanecastLink::getLinkFile (environment);

        auto first = LanecastLink::Shared::get (environment);
        auto second = LanecastLink::Shared::get (environment);
        // Within one module, get hands out the same object, so both handles point at one mapping.
        EXPECT_EQ (first, second);

        // The file outlives the first release and goes only when the last handle drops.
        first.reset();
        EXPECT_TRUE (file.existsAsFile());

        second.reset();
        EXPECT_FALSE (file.existsAsFile());
    }

    TEST (LinkFile, EachEnvironmentHasItsOwnFile)
    {
        TestEnvironment one, other;
        const auto first = LanecastLink::Shared::get (one);
        const auto second = LanecastLink::Shared::get (other);

        ASSERT_NE (first->getView(), nullptr);
        ASSERT_NE (second->getView(), nullptr);
        EXPECT_NE (first->getView(), second->getView());

        // Writing into one environment's header leaves the other's untouched, which shows the two
        // views are separate files and not aliases.
        LinkAtomic::store (first->getView()->header.captureId, (juce::int64) 5);
        EXPECT_EQ (LinkAtomic::load (second->getView()->header.captureId), 0);
    }

    // Two plug-in modules in one process each map the file on their own.
    TEST (LinkFile, TwoModulesSeeEachOtherAndOnlyTheLastOneRemovesTheFile)
    {
        TestEnvironment environment;
        const auto file = LanecastLink::getLinkFile (environment);

        // Constructing Shared directly rather than through get gives two independent mappings of
        // one file, as two plug-in modules in one process would hold.
        auto mixvaneModule = std::make_unique<LanecastLink::Shared> (file);
        auto lanecastModule = std::make_unique<LanecastLink::Shared> (file);
        ASSERT_NE (mixvaneModule->getView(), nullptr);
        ASSERT_NE (lanecastModule->getView(), nullptr);
        // The views sit at different addresses, yet a write through one is read through the other,
        // because both map the same file.
        ASSERT_NE (mixvaneModule->getView(), lanecastModule->getView());

        LanecastLink::writeText (lanecastModule->getView()->slots[3].stemName, "Guitar");
        EXPECT_EQ (LanecastLink::readText (mixvaneModule->getView()->slots[3].stemName), "Guitar");

        // The file outlives the first module's release, and its data stays readable through the
        // other mapping.
        lanecastModule.reset();
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (LanecastLink::readText (mixvaneModule->getView()->slots[3].stemName), "Guitar");

        mixvaneModule.reset();
        EXPECT_FALSE (file.existsAsFile());
    }

    TEST (LinkFile, AFileLeftByAnEarlierProcessIsReused)
    {
        TestEnvironment environment;
        const auto file = LanecastLink::getLinkFile (environment);
        // A file with the expected magic and version is adopted as it stands. The captureId of 77,
        // written at header offset 16, must survive rather than be reset to zero.
        auto content = validFileWith (LinkHeader::expectedMagic, LinkHeader::expectedVersion);
        const juce::int64 captureId = 77;
        content.copyFrom (&captureId, 16, 8);
        writeFile (file, content);

        const auto shared = LanecastLink::Shared::get (environment);

        ASSERT_NE (shared->getView(), nullptr);
        EXPECT_EQ (LinkAtomic::load (shared->getView()->header.captureId), 77);
    }

    struct ForeignFileCase
    {
        const char* name;
        juce::MemoryBlock content;
    };

    class LinkFileRefused : public testing::TestWithParam<ForeignFileCase>
    {
    };

    // A file that is not in our layout is left as it is while mapped by nobody, and removed by its last user.
    TEST_P (LinkFileRefused, NoViewFileUntouchedThenRemovedByTheLastUser)
    {
        TestEnvironment environment;
        const auto file = LanecastLink::getLinkFile (environment);
        writeFile (file, GetParam().content);

        {
            const auto shared = LanecastLink::Shared::get (environment);
            LanecastLink::MixSide mixSide (environment);

            EXPECT_EQ (shared->getView(), nullptr);
            // The file is still held open even though it is refused a view, which is what lets
            // this scope's end remove it as the last user.
            EXPECT_TRUE (shared->isFileOpen());
            EXPECT_FALSE (mixSide.isPrimary());
            // While refused, the foreign bytes are left exactly as written.
            EXPECT_EQ (bytesOf (file), GetParam().content);
        }

        EXPECT_FALSE (file.existsAsFile());
    }

    INSTANTIATE_TEST_SUITE_P (
        Values, LinkFileRefused,
        testing::Values (ForeignFileCase { "oldVersion", validFileWith (LinkHeader::expectedMagic, 3) },
                         ForeignFileCase { "otherMagic", validFileWith (0x12345678, LinkHeader::expectedVersion) },
                         ForeignFileCase {
                             "tooShort", validFileWith (LinkHeader::expectedMagic, LinkHeader::expectedVersion, 4096) },
                         ForeignFileCase { "tooLong", validFileWith (LinkHeader::expectedMagic,
                                                                     LinkHeader::expectedVersion, 65536) }),
        NamedAfterCase());

    TEST (LinkFile, FolderReplacedByASymbolicLinkIsNotUsed)
    {
        TestEnvironment environment;
        const auto elsewhere = environment.temporaryFolder.getChildFile ("elsewhere");
        ASSERT_TRUE (elsewhere.createDirectory());
        // The link folder's path is made a symbolic link to another folder, which must neither be
        // opened nor receive any file.
        ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(),
                            environment.folders.getLinkFolder().getFullPathName().toRawUTF8()),
                   0);

        const auto shared = LanecastLink::Shared::get (environment);

        EXPECT_EQ (shared->getView(), nullptr);
        EXPECT_FALSE (shared->isFileOpen());
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    TEST (LinkFile, LinkFileThatIsASymbolicLinkIsNotFollowed)
    {
        TestEnvironment environment;
        const auto target = environment.temporaryFolder.getChildFile ("precious.txt");
        ASSERT_TRUE (target.replaceWithText ("keep me"));
        const auto file = LanecastLink::getLinkFile (environment);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // The link file's own path is a symbolic link to another file. That target must keep its
        // content, and the link itself must stay in place.
        ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        {
            const auto shared = LanecastLink::Shared::get (environment);
            EXPECT_EQ (shared->getView(), nullptr);
        }

        EXPECT_EQ (target.loadFileAsString(), "keep me");
        EXPECT_TRUE (file.isSymbolicLink());
    }

    TEST (LinkFile, FolderOwnedByAnotherUserIsNotUsed)
    {
        TestEnvironment environment;
        const auto folder = environment.folders.getLinkFolder();
        ASSERT_TRUE (folder.createDirectory());

        // chown only works as root, so without root the test is skipped rather than failed.
        if (chown (folder.getFullPathName().toRawUTF8(), 65534, 65534) != 0)
            GTEST_SKIP() << "changing a folder's owner needs root";

        const auto shared = LanecastLink::Shared::get (environment);

        EXPECT_EQ (shared->getView(), nullptr);
        // An unacceptable owner stops the link before it creates any file.
        EXPECT_FALSE (LanecastLink::getLinkFile (environment).exists());
    }

    class LinkFolderOpenToOthers : public testing::TestWithParam<mode_t>
    {
    };

    // Anyone who may write into the folder could remove or replace the file, so it is closed to them first.
    TEST_P (LinkFolderOpenToOthers, IsClosedToThemBeforeTheLinkUsesIt)
    {
        TestEnvironment environment;
        const auto folder = environment.folders.getLinkFolder();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), GetParam()), 0);

        const auto shared = LanecastLink::Shared::get (environment);

        struct stat folderStatus
        {
        };
        ASSERT_EQ (stat (folder.getFullPathName().toRawUTF8(), &folderStatus), 0);
        // The mask includes the special bits, so mode 01777 must also lose its sticky bit, not
        // only the group and other bits.
        EXPECT_EQ (folderStatus.st_mode & 07777, 0700u);
        EXPECT_NE (shared->getView(), nullptr);
    }

    INSTANTIATE_TEST_SUITE_P (Modes, LinkFolderOpenToOthers, testing::Values (0777, 0770, 0755, 0701, 01777),
                              [] (const auto& modeInfo)
                              {
                                  char name[16];
                                  // Names each case after its mode in octal, for example mode777
                                  // or mode1777. Sixteen bytes hold the longest, mode1777, with
                                  // room to spare.
                                  std::snprintf (name, sizeof (name), "mode%o", (unsigned) modeInfo.param);
                                  return std::string (name);
                              });

    // A sparse link file would kill the host with SIGBUS at the first write into a page the disk has no room
    // for: the instance runs without the link and tells why.
    TEST (LinkFile, AFullDiskLeavesTheInstanceWithoutALinkAndSaysSo)
    {
        TestEnvironment environment;
        const auto folder = environment.folders.getLinkFolder();

        // A 64 KiB filesystem with a 32 KiB filler leaves less than the 49704 bytes the link file
        // needs, so allocating it fails.
        const auto unavailable = SmallTmpfs::run (
            folder, 64 * 1024,
            [&]
            {
                juce::MemoryBlock filler (32 * 1024, true);
                ASSERT_TRUE (folder.getChildFile ("filler").replaceWithData (filler.getData(), filler.getSize()));

                LanecastLink::TrackSide trackSide (environment);
                LanecastLink::MixSide mixSide (environment);
                // Claiming a slot without a view gives no slot index.
                trackSide.claimOrRefreshSlot();

                EXPECT_EQ (trackSide.getView(), nullptr);
                EXPECT_EQ (trackSide.getSlotIndex(), -1);
                EXPECT_FALSE (mixSide.isPrimary());
                EXPECT_EQ (trackSide.getLinkProblem(), "Disk full: the Velmora plug-ins can't link");
                // Both sides report the same problem text, so either one's interface can tell the
                // user why the link is missing.
                EXPECT_EQ (mixSide.getLinkProblem(), trackSide.getLinkProblem());
            });

        // The checks inside the callback have already run by this point. A non-empty reason only
        // means the small filesystem could not be set up.
        if (unavailable.isNotEmpty())
            GTEST_SKIP() << "a full disk needs a small tmpfs of the test's own, which failed: " << unavailable;
    }

    TEST (LinkFile, AWorkingLinkHasNoProblemToTell)
    {
        TestEnvironment environment;
        const LanecastLink::TrackSide trackSide (environment);

        ASSERT_NE (trackSide.getView(), nullptr);
        EXPECT_TRUE (trackSide.getLinkProblem().isEmpty());
    }
} // namespace
