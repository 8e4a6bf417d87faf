#include "mixvane/stems/StemsSaveThreads.h"

#include "platform/ModulePin.h"

StemsSaveThreads::Save::Save (std::shared_ptr<std::atomic<bool>> cancelFlagToSet, juce::File folder)
    : takeFolder (std::move (folder))
    , cancelFlag (std::move (cancelFlagToSet))
{
}

void StemsSaveThreads::Save::askToStop()
{
    cancelFlag->store (true);

    if (! stopAsked.exchange (true))
        stopDeadline.store (juce::Time::getMillisecondCounter() + (juce::uint32) stopWaitMs);
}

bool StemsSaveThreads::Save::waitForEnd (int extraMs)
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto left = (int) (stopDeadline.load() - now);
    return ended.wait (juce::jmax (left, extraMs, 0));
}

//==============================================================================
class StemsSaveThreads::SaveThread final : public juce::Thread
{
public:
    SaveThread (const char* name, std::function<void()> workToRun, std::shared_ptr<Save> saveToEnd)
        : juce::Thread (name)
        , work (std::move (workToRun))
        , save (std::move (saveToEnd))
    {
    }

    ~SaveThread() override { stopThread (-1); }

    void run() override
    {
        work();
        save->ended.signal();
    }

    const std::shared_ptr<Save> save;

private:
    std::function<void()> work;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveThread)
};

//==============================================================================
StemsSaveThreads::StemsSaveThreads() = default;

StemsSaveThreads::~StemsSaveThreads()
{
    stopAll();
}

std::shared_ptr<StemsSaveThreads::Save> StemsSaveThreads::launch (const char* threadName, std::function<void()> work,
                                                                  std::shared_ptr<std::atomic<bool>> cancelFlag,
                                                                  const juce::File& takeFolder)
{
    joinEnded();

    auto save = std::make_shared<Save> (std::move (cancelFlag), takeFolder);
    auto thread = std::make_unique<SaveThread> (threadName, std::move (work), save);

    if (! thread->startThread())
        return {};

    threads.push_back (std::move (thread));
    return save;
}

juce::Array<juce::File> StemsSaveThreads::stopAll()
{
    for (const auto& thread : threads)
        thread->save->askToStop();

    juce::Array<juce::File> leftRunning;

    for (auto& thread : threads)
    {
        if (thread->save->waitForEnd (lastLookMs))
            continue;

        // The save's code is the module's: keep it loaded for as long as the process lives, and let the
        // thread object go once the save ends, on a thread of JUCE's that deletes itself.
        ModulePin::keepLoaded();
        leftRunning.add (thread->save->takeFolder);
        std::shared_ptr<SaveThread> stuck (std::move (thread));

        // The owner's end returns only once that thread runs: a host that quits right after removing the
        // plug-in would otherwise end the process while the thread still starts, and a JUCE thread's start
        // reads a static of the module that the process's exit has already destroyed.
        auto waiting = std::make_shared<juce::WaitableEvent>();

        if (juce::Thread::launch (
                [stuck, waiting]
                {
                    waiting->signal();
                    stuck->waitForThreadToExit (-1);
                }))
        {
            waiting->wait (lastLookMs);
        }
        else
        {
            // Without a thread to wait on, the object is let go of instead: deleting it would wait for the save.
            std::make_unique<std::shared_ptr<SaveThread>> (stuck).release();
        }
    }

    threads.clear();
    return leftRunning;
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
