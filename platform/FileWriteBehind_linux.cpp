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
    std::atomic<juce::int64> requested { 0 }; // how far the writer asks for starts; set by it alone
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
            const auto upTo = file->requested.load();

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
} // namespace

FileWriteBehind::FileWriteBehind()
    : FileWriteBehind (startWriteBack)
{
}

FileWriteBehind::FileWriteBehind (Start startToUse)
    : start (std::move (startToUse))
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
    return true;
}

void FileWriteBehind::close()
{
    pending.reset();
}

void FileWriteBehind::written (juce::int64 bytes)
{
    // The write-back of a page is started with the page locked, and waits there for room in the disk's
    // queue: a step behind the writer, on a step's boundary, no start holds a page that it still fills.
    const auto startable = (bytes - stepBytes) / stepBytes * stepBytes;

    if (pending == nullptr || startable <= pending->requested.load (std::memory_order_relaxed))
        return;

    pending->requested.store (startable);

    if (! pending->queued.exchange (true))
        StartingThread::get().post (pending);
}
