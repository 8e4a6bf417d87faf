#include "platform/FileWriteBehind.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

/** A followed file as the starting thread sees it: a descriptor of its own, closed once neither the writer
    nor a queued start needs it, so that a file closed during a start never hands its number to another.
*/
struct FileWriteBehind::Pending
{
    Pending (int descriptorToUse, Start startToUse)
        : descriptor (descriptorToUse)
        , start (std::move (startToUse))
    {
    }

    ~Pending() { ::close (descriptor); }

    const int descriptor;
    const Start start;
    std::atomic<juce::int64> written { 0 }; // set by the writer
    std::atomic<bool> queued { false };
    juce::int64 started = 0; // starting thread only

    JUCE_DECLARE_NON_COPYABLE (Pending)
};

/** Starts the write-back of the module's followed files one after the other, in the order they asked;
    a file that grows while it waits is started up to its newest size in one go.
*/
class FileWriteBehind::StartingThread
{
public:
    static StartingThread& get()
    {
        static StartingThread startingThread;
        return startingThread;
    }

    ~StartingThread()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            stopping = true;
        }

        wake.notify_one();

        if (thread.joinable())
            thread.join();
    }

    void post (std::shared_ptr<Pending> file)
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            queue.push_back (std::move (file));

            if (! thread.joinable())
                thread = std::thread ([this] { run(); });
        }

        wake.notify_one();
    }

private:
    StartingThread() = default;

    void run()
    {
        juce::Thread::setCurrentThreadName ("Velmora capture write-behind");
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            wake.wait (lock, [this] { return stopping || ! queue.empty(); });

            if (stopping)
                return;

            auto file = std::move (queue.front());
            queue.pop_front();
            lock.unlock();

            // Lowered before the size is read: a file that grows after this read is queued again.
            file->queued.store (false);
            const auto upTo = file->written.load();

            if (upTo > file->started)
            {
                file->start (file->descriptor, file->started, upTo);
                file->started = upTo;
            }

            file.reset(); // closes the descriptor here once the writer is done with the file
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Pending>> queue;
    bool stopping = false;
    std::thread thread;
};

namespace
{
    // Only starts the write-out of pages not already on their way; it never waits for the disk to finish,
    // only for room in its queue. A failure changes nothing for the file's contents, so it is not reported.
    void startWriteBack (int descriptor, juce::int64 from, juce::int64 to)
    {
        sync_file_range (descriptor, (off64_t) from, (off64_t) (to - from), SYNC_FILE_RANGE_WRITE);
    }

    /** A number from a file of the system, or -1. */
    juce::int64 readNumber (const char* path)
    {
        const auto text = juce::File (path).loadFileAsString().trim();
        return text.containsOnly ("0123456789") && text.isNotEmpty() ? text.getLargeIntValue() : -1;
    }

    /** Kilobytes of a line of /proc/meminfo, or -1. */
    juce::int64 memoryKilobytes (const juce::String& memoryInfo, const char* name)
    {
        const auto line = memoryInfo.fromFirstOccurrenceOf ("\n" + juce::String (name) + ":", false, false);
        return line.isEmpty() ? -1 : line.upToFirstOccurrenceOf ("\n", false, false).trim().getLargeIntValue();
    }

    // The system writes its dirty pages back in large batches from its background threshold on: ours go
    // from there in steps, so that no batch of them builds up, and below it the disk is left alone.
    bool systemCacheIsFilling()
    {
        const auto memoryInfo = "\n" + juce::File ("/proc/meminfo").loadFileAsString();
        const auto dirty = memoryKilobytes (memoryInfo, "Dirty") + memoryKilobytes (memoryInfo, "Writeback");
        const auto available = memoryKilobytes (memoryInfo, "MemAvailable");
        auto threshold = readNumber ("/proc/sys/vm/dirty_background_bytes") / 1024;

        if (threshold <= 0)
            threshold = available * juce::jmax ((juce::int64) 0, readNumber ("/proc/sys/vm/dirty_background_ratio")) / 100;

        // Unreadable figures: write behind as if the cache were full, as a system without them would need.
        return dirty < 0 || available < 0 || threshold <= 0 || dirty >= threshold;
    }
} // namespace

FileWriteBehind::FileWriteBehind()
    : FileWriteBehind (startWriteBack, systemCacheIsFilling)
{
}

FileWriteBehind::FileWriteBehind (Start startToUse, CacheFilling cacheFillingToUse)
    : start (std::move (startToUse))
    , cacheFilling (std::move (cacheFillingToUse))
{
}

FileWriteBehind::~FileWriteBehind()
{
    close();
}

bool FileWriteBehind::open (const juce::File& file)
{
    close();

    // Any descriptor of the file reaches its pages; the writer's own stream keeps its handle to itself.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (descriptor < 0)
        return false;

    pending = std::make_shared<Pending> (descriptor, start);
    lookedAt = 0;
    return true;
}

void FileWriteBehind::close()
{
    pending.reset();
}

void FileWriteBehind::written (juce::int64 bytes)
{
    if (pending == nullptr || bytes - lookedAt < stepBytes)
        return;

    lookedAt = bytes;

    if (! cacheFilling())
        return;

    pending->written.store (bytes);

    if (! pending->queued.exchange (true))
        StartingThread::get().post (pending);
}
