#include "mixvane/service/NetworkPool.h"

NetworkPool::~NetworkPool()
{
    // Jobs use objects that die with their owners, so none may outlive this; the wait is bounded all
    // the same, since the host's message thread waits with it.
    [[maybe_unused]] const auto allStopped = removeAllJobs (true, stopTimeoutMilliseconds);
    jassert (allStopped);
}

void NetworkPool::addJob (std::function<void()> job)
{
    getStartedPool().addJob (std::move (job));
}

void NetworkPool::addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished)
{
    getStartedPool().addJob (job, deleteJobWhenFinished);
}

bool NetworkPool::removeAllJobs (bool interruptRunningJobs, int timeoutMilliseconds,
                                 juce::ThreadPool::JobSelector* selector)
{
    // Not under startLock: a running job may queue another while this waits for it.
    if (auto* running = started.load())
        return running->removeAllJobs (interruptRunningJobs, timeoutMilliseconds, selector);

    return true;
}

int NetworkPool::getNumJobs() const noexcept
{
    if (auto* running = started.load())
        return running->getNumJobs();

    return 0;
}

juce::ThreadPool& NetworkPool::getStartedPool()
{
    if (auto* running = started.load())
        return *running;

    const std::scoped_lock lock (startLock);

    if (pool == nullptr)
    {
        // JUCE 7's pool cannot name its threads; each job names the one it runs on.
        pool = std::make_unique<juce::ThreadPool> (numberOfThreads);
        started = pool.get();
    }

    return *pool;
}
