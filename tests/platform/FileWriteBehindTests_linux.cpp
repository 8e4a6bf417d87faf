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

        // A start still held when a test fails early is let go before the disk is gone.
        ~HeldDisk()
        {
            free.signal();

            while (starting.load() > 0)
                std::this_thread::yield();
        }

        FileWriteBehind::Start start()
        {
            return [this] (int descriptor, juce::int64 from, juce::int64 to)
            {
                ++starting;
                entered.signal();
                free.wait (boundMs);

                struct stat status {};
                const auto file = fstat (descriptor, &status) == 0 ? status.st_ino : 0;

                {
                    const std::lock_guard<std::mutex> guard (mutex);
                    started.push_back ({ from, to, file });
                    startedUpTo = to;
                    done.signal();
                }

                --starting;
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
        std::atomic<int> starting { 0 };
        std::mutex mutex;
        std::vector<Started> started;
        juce::int64 startedUpTo = 0;
    };

    ino_t inodeOf (const juce::File& file)
    {
        struct stat status {};
        return stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : 0;
    }

    /** A write-behind whose starts go to a held disk, and files to follow. */
    class HeldDiskWriteBehind : public ::testing::Test
    {
    protected:
        juce::File createFile (const char* name)
        {
            auto file = folder.getChildFile (name);
            EXPECT_TRUE (file.create());
            return file;
        }

        /** Follows the file and writes until its first start waits for the disk. */
        bool holdTheFirstStartOf (const juce::File& file)
        {
            if (! writeBehind.open (file))
                return false;

            writeBehind.written (2 * step);
            return disk.entered.wait (boundMs);
        }

        TemporaryFolder folder;
        HeldDisk disk; // outlives the write-behind, whose last start may still use it
        FileWriteBehind writeBehind { disk.start() };
    };
} // namespace

// A capture writer that waited for a full disk queue let its FIFO fill while a fast export's audio thread
// waited for room.
TEST_F (HeldDiskWriteBehind, TheWriterGoesOnWhileAStartWaitsForTheDiskAndItsGrowthIsStartedInOneGo)
{
    ASSERT_TRUE (holdTheFirstStartOf (createFile ("capture.wav")));

    juce::WaitableEvent wroteOn;
    std::thread writer (
        [&]
        {
            writeBehind.written (3 * step);
            writeBehind.written (4 * step + 100);
            wroteOn.signal();
        });

    const auto wentOn = wroteOn.wait (boundMs);
    disk.free.signal();
    writer.join();

    ASSERT_TRUE (wentOn) << "the writer waited for the held disk";
    ASSERT_TRUE (disk.waitForStartsUpTo (3 * step));
    const auto started = disk.getStarted();
    ASSERT_EQ (started.size(), 2u);
    EXPECT_EQ (started[0].from, 0);
    EXPECT_EQ (started[0].to, step);
    EXPECT_EQ (started[1].from, step);
    EXPECT_EQ (started[1].to, 3 * step);
}

// The next capture's file opens while the last one's start still waits: the start must still reach the
// file it was asked for, never one that took over its descriptor's number.
TEST_F (HeldDiskWriteBehind, AStartOfAClosedFileStillReachesThatFile)
{
    const auto first = createFile ("first.wav");
    ASSERT_TRUE (holdTheFirstStartOf (first));

    writeBehind.close();
    ASSERT_TRUE (writeBehind.open (createFile ("second.wav")));
    disk.free.signal();

    ASSERT_TRUE (disk.waitForStartsUpTo (step));
    ASSERT_EQ (disk.getStarted().size(), 1u);
    EXPECT_EQ (disk.getStarted()[0].file, inodeOf (first));
}

// A start holds the pages it starts while it waits for the disk: one that reached the page the writer was
// filling held the writer there, as a start on the writer's own thread did.
TEST_F (HeldDiskWriteBehind, StartsStayAStepBehindTheWriterOnStepBoundaries)
{
    disk.free.signal();
    ASSERT_TRUE (writeBehind.open (createFile ("capture.wav")));

    for (const auto size : { step - 1, step + 10, 2 * step - 1, 2 * step + 10, 3 * step + 5, 5 * step })
        writeBehind.written (size);

    // One start for each boundary passed, or fewer where the thread found the file grown further.
    ASSERT_TRUE (disk.waitForStartsUpTo (4 * step));
    juce::int64 startedUpTo = 0;

    for (const auto& started : disk.getStarted())
    {
        EXPECT_EQ (started.from, startedUpTo);
        EXPECT_TRUE (started.to == step || started.to == 2 * step || started.to == 4 * step) << started.to;
        startedUpTo = started.to;
    }

    EXPECT_EQ (startedUpTo, 4 * step);
}
