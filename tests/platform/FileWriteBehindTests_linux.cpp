#include "platform/FileWriteBehind.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    constexpr auto step = FileWriteBehind::stepBytes;
    constexpr int boundMs = 20000; // only a broken build waits this long

    /** Starts that wait while the disk is held, as a start into a full disk queue does, and note what
        they started and on which file.
    */
    class HeldDisk
    {
    public:
        struct Started
        {
            juce::int64 from, to;
            ino_t file;
        };

        FileWriteBehind::Start start()
        {
            return [this] (int descriptor, juce::int64 from, juce::int64 to)
            {
                entered.signal();
                free.wait (boundMs);

                struct stat status {};
                const auto file = fstat (descriptor, &status) == 0 ? status.st_ino : 0;

                const std::lock_guard<std::mutex> guard (mutex);
                started.push_back ({ from, to, file });
                startedUpTo = to;
                done.signal();
            };
        }

        /** Waits until a start has reached `to`. */
        bool waitForStartsUpTo (juce::int64 to)
        {
            for (;;)
            {
                {
                    const std::lock_guard<std::mutex> guard (mutex);

                    if (startedUpTo >= to)
                        return true;
                }

                if (! done.wait (boundMs))
                    return false;
            }
        }

        std::vector<Started> getStarted()
        {
            const std::lock_guard<std::mutex> guard (mutex);
            return started;
        }

        juce::WaitableEvent entered, free { true };

    private:
        juce::WaitableEvent done;
        std::mutex mutex;
        std::vector<Started> started;
        juce::int64 startedUpTo = 0;
    };

    // The cache holds so much unwritten data that every step goes to the disk.
    bool cacheFilling()
    {
        return true;
    }

    ino_t inodeOf (const juce::File& file)
    {
        struct stat status {};
        return stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : 0;
    }
} // namespace

// A capture writer that waited for a full disk queue let its FIFO fill while a fast export's audio thread
// waited for room, long before the page cache had any need of the disk.
TEST (FileWriteBehind, TheWriterGoesOnWhileAStartWaitsForTheDiskAndItsGrowthIsStartedInOneGo)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("capture.wav");
    ASSERT_TRUE (file.create());
    HeldDisk disk;
    FileWriteBehind writeBehind (disk.start(), cacheFilling);
    ASSERT_TRUE (writeBehind.open (file));

    writeBehind.written (step);
    ASSERT_TRUE (disk.entered.wait (boundMs));

    juce::WaitableEvent wroteOn;
    std::thread writer (
        [&]
        {
            writeBehind.written (2 * step);
            writeBehind.written (3 * step + 100);
            wroteOn.signal();
        });

    const auto wentOn = wroteOn.wait (boundMs);
    disk.free.signal();
    writer.join();

    ASSERT_TRUE (wentOn) << "the writer waited for the held disk";
    ASSERT_TRUE (disk.waitForStartsUpTo (3 * step + 100));
    const auto started = disk.getStarted();
    ASSERT_EQ (started.size(), 2u);
    EXPECT_EQ (started[0].from, 0);
    EXPECT_EQ (started[0].to, step);
    EXPECT_EQ (started[1].from, step);
    EXPECT_EQ (started[1].to, 3 * step + 100);
}

// The next capture's file opens while the last one's start still waits: the start must still reach the
// file it was asked for, never one that took over its descriptor's number.
TEST (FileWriteBehind, AStartOfAClosedFileStillReachesThatFile)
{
    TemporaryFolder folder;
    const auto first = folder.getChildFile ("first.wav");
    const auto second = folder.getChildFile ("second.wav");
    ASSERT_TRUE (first.create());
    ASSERT_TRUE (second.create());
    HeldDisk disk;
    FileWriteBehind writeBehind (disk.start(), cacheFilling);

    ASSERT_TRUE (writeBehind.open (first));
    writeBehind.written (step);
    ASSERT_TRUE (disk.entered.wait (boundMs));

    writeBehind.close();
    ASSERT_TRUE (writeBehind.open (second));
    disk.free.signal();

    ASSERT_TRUE (disk.waitForStartsUpTo (step));
    ASSERT_EQ (disk.getStarted().size(), 1u);
    EXPECT_EQ (disk.getStarted()[0].file, inodeOf (first));
}

TEST (FileWriteBehind, StartsOnlyOnceAStepHasBeenWritten)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("capture.wav");
    ASSERT_TRUE (file.create());
    HeldDisk disk;
    disk.free.signal();
    FileWriteBehind writeBehind (disk.start(), cacheFilling);
    ASSERT_TRUE (writeBehind.open (file));

    writeBehind.written (step - 1);
    writeBehind.written (step + 10);
    writeBehind.written (2 * step);
    writeBehind.written (2 * step + 10 + step);

    // One start for each size that made a step, or fewer where the thread found a file grown further.
    ASSERT_TRUE (disk.waitForStartsUpTo (3 * step + 10));
    juce::int64 startedUpTo = 0;

    for (const auto& started : disk.getStarted())
    {
        EXPECT_EQ (started.from, startedUpTo);
        EXPECT_TRUE (started.to == step + 10 || started.to == 3 * step + 10) << started.to;
        startedUpTo = started.to;
    }
}

// The disk's work during a render takes the render thread's core: an export that fits in the cache leaves
// it alone, and once the cache fills everything not yet started goes in one start.
TEST (FileWriteBehind, LeavesTheDiskAloneUntilTheCacheFills)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("capture.wav");
    ASSERT_TRUE (file.create());
    HeldDisk disk;
    disk.free.signal();
    std::atomic<bool> filling { false };
    FileWriteBehind writeBehind (disk.start(), [&] { return filling.load(); });
    ASSERT_TRUE (writeBehind.open (file));

    writeBehind.written (step);
    writeBehind.written (2 * step);
    filling.store (true);
    writeBehind.written (3 * step);

    ASSERT_TRUE (disk.waitForStartsUpTo (3 * step));
    const auto started = disk.getStarted();
    ASSERT_EQ (started.size(), 1u);
    EXPECT_EQ (started[0].from, 0);
    EXPECT_EQ (started[0].to, 3 * step);
}
