#include "platform/FileWriteBehind.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

    ino_t inodeOf (const juce::File& file)
    {
        struct stat status {};
        return stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : 0;
    }
} // namespace

// A capture writer that waited for a full disk queue let its FIFO fill while a fast export's audio thread
// waited for room.
TEST (FileWriteBehind, TheWriterGoesOnWhileAStartWaitsForTheDiskAndItsGrowthIsStartedInOneGo)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("capture.wav");
    ASSERT_TRUE (file.create());
    HeldDisk disk;
    FileWriteBehind writeBehind (disk.start());
    ASSERT_TRUE (writeBehind.open (file));

    writeBehind.written (2 * step);
    ASSERT_TRUE (disk.entered.wait (boundMs));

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
TEST (FileWriteBehind, AStartOfAClosedFileStillReachesThatFile)
{
    TemporaryFolder folder;
    const auto first = folder.getChildFile ("first.wav");
    const auto second = folder.getChildFile ("second.wav");
    ASSERT_TRUE (first.create());
    ASSERT_TRUE (second.create());
    HeldDisk disk;
    FileWriteBehind writeBehind (disk.start());

    ASSERT_TRUE (writeBehind.open (first));
    writeBehind.written (2 * step);
    ASSERT_TRUE (disk.entered.wait (boundMs));

    writeBehind.close();
    ASSERT_TRUE (writeBehind.open (second));
    disk.free.signal();

    ASSERT_TRUE (disk.waitForStartsUpTo (step));
    ASSERT_EQ (disk.getStarted().size(), 1u);
    EXPECT_EQ (disk.getStarted()[0].file, inodeOf (first));
}

// A start holds the pages it starts while it waits for the disk: one that reached the page the writer was
// filling held the writer there, as a start on the writer's own thread did.
TEST (FileWriteBehind, StartsStayAStepBehindTheWriterOnStepBoundaries)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("capture.wav");
    ASSERT_TRUE (file.create());
    HeldDisk disk;
    disk.free.signal();
    FileWriteBehind writeBehind (disk.start());
    ASSERT_TRUE (writeBehind.open (file));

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
