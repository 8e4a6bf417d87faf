#pragma once

#include "mixvane/service/NetworkPool.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** A one-off job on a shared thread pool that remembers who added it, so that its owner can remove
    exactly its own jobs, and wait for the running ones, without touching anyone else's.

    The work watches a stop flag, not the job: when the pool asks the job to exit (its owner, or the
    processor emptying the pool), the flag is set, so a transfer ends at its next progress report.
*/
class OwnedPoolJob final : public juce::ThreadPoolJob, private juce::Thread::Listener
{
public:
    using StopFlag = std::shared_ptr<std::atomic<bool>>;

    OwnedPoolJob (const juce::String& name, const void* owner, StopFlag stopFlag, std::function<void()> work);
    ~OwnedPoolJob() override;

    /** Adds a job that the pool deletes once it has run. */
    static void add (NetworkPool& pool, const juce::String& name, const void* owner, StopFlag stopFlag,
                     std::function<void()> work);

    /** Drops the owner's queued jobs, tells its running ones to stop and waits for them; false on time-out. */
    static bool removeAll (NetworkPool& pool, const void* owner, int timeoutMilliseconds);

    JobStatus runJob() override;

private:
    void exitSignalSent() override { stopFlag->store (true); }

    const void* owner; // compared only, never followed: a job may outlive its owner
    StopFlag stopFlag;
    std::function<void()> work;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OwnedPoolJob)
};
