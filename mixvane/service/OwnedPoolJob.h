#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** A one-off job on a shared thread pool that remembers who added it, so that its owner can remove
    exactly its own jobs, and wait for the running ones, without touching anyone else's.
*/
class OwnedPoolJob final : public juce::ThreadPoolJob
{
public:
    OwnedPoolJob (const juce::String& name, const void* owner, std::function<void()> work);

    /** Adds a job that the pool deletes once it has run. */
    static void add (juce::ThreadPool& pool, const juce::String& name, const void* owner, std::function<void()> work);

    /** Drops the owner's queued jobs, tells its running ones to stop and waits for them; false on time-out. */
    static bool removeAll (juce::ThreadPool& pool, const void* owner, int timeoutMilliseconds);

    JobStatus runJob() override;

private:
    const void* owner; // compared only, never followed: a job may outlive its owner
    std::function<void()> work;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OwnedPoolJob)
};
