#include "mixvane/stems/StemsSaveThreads.h"

class StemsSaveThreads::SaveThread final : public juce::Thread
{
public:
    SaveThread (const char* name, std::function<void()> workToRun)
        : juce::Thread (name)
        , work (std::move (workToRun))
    {
    }

    ~SaveThread() override { stopThread (-1); }

    void run() override { work(); }

private:
    std::function<void()> work;
};

StemsSaveThreads::StemsSaveThreads() = default;

StemsSaveThreads::~StemsSaveThreads()
{
    // Cancelled saves stop within a block; one that a stalled destination holds is waited for all the
    // same, since its code goes with the plug-in.
    threads.clear();
}

bool StemsSaveThreads::launch (const char* threadName, std::function<void()> work)
{
    joinEnded();

    auto thread = std::make_unique<SaveThread> (threadName, std::move (work));

    if (! thread->startThread())
        return false;

    threads.push_back (std::move (thread));
    return true;
}

int StemsSaveThreads::getRunningCount() const
{
    int running = 0;

    for (const auto& thread : threads)
        if (thread->isThreadRunning())
            ++running;

    return running;
}

void StemsSaveThreads::joinEnded()
{
    std::erase_if (threads, [] (const auto& thread) { return ! thread->isThreadRunning(); });
}
