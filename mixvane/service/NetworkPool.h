#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

/** The processor's pool for network transfers and the stems archive: two threads that start with the
    first job, so that an instance a host builds only to scan it, load a project or copy a track starts
    none of them.

    Jobs may be added from any thread; once started, the threads live as long as the pool.
*/
class NetworkPool final
{
public:
    static constexpr int numberOfThreads = 2;

    NetworkPool() = default;

    /** Removes every job, interrupting the running ones, and waits for them, then stops the threads. */
    ~NetworkPool();

    /** Queues a job, starting the threads first when none runs yet. */
    void addJob (std::function<void()> job);

    /** Queues a job that the pool owns and deletes once it has run when deleteJobWhenFinished is true. */
    void addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished);

    /** Drops the queued jobs that the selector picks (all without one), asks the running ones to stop
        when interruptRunningJobs is true, and waits for them; false when some still ran at the time-out.
    */
    bool removeAllJobs (bool interruptRunningJobs, int timeoutMilliseconds,
                        juce::ThreadPool::JobSelector* selector = nullptr);

    /** The jobs queued or running. */
    int getNumJobs() const noexcept;

    /** True once a job has started the threads. */
    bool hasStarted() const noexcept { return started.load() != nullptr; }

    static constexpr int stopTimeoutMilliseconds = 5000;

private:
    juce::ThreadPool& getStartedPool();

    std::mutex startLock;
    std::unique_ptr<juce::ThreadPool> pool;
    std::atomic<juce::ThreadPool*> started { nullptr }; // set once, after pool, for readers without the lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkPool)
};
