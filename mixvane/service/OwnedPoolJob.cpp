/*
 * Wraps a piece of work as a pool job tagged with an owner pointer. The job listens to itself, so
 * an exit request from the pool sets the shared stop flag that the work watches. removeAll picks
 * jobs by comparing owners through a selector, and asks the pool to interrupt them and wait.
 */
#include "mixvane/service/OwnedPoolJob.h"

#include "mixvane/service/VelmoraApi.h"

OwnedPoolJob::OwnedPoolJob (const juce::String& name, const void* ownerToUse, StopFlag stopFlagToUse,
                            std::function<void()> workToRun)
    : juce::ThreadPoolJob (name)
    , owner (ownerToUse)
    , stopFlag (std::move (stopFlagToUse))
    , work (std::move (workToRun))
{
    // Registers for the pool's exit request, so that signalJobShouldExit reaches exitSignalSent
    // and sets the stop flag.
    addListener (this);
}

OwnedPoolJob::~OwnedPoolJob()
{
    removeListener (this);
}

void OwnedPoolJob::add (NetworkPool& pool, const juce::String& name, const void* owner, StopFlag stopFlag,
                        std::function<void()> work)
{
    pool.addJob (std::make_unique<OwnedPoolJob> (name, owner, std::move (stopFlag), std::move (work)).release(), true);
}

bool OwnedPoolJob::removeAll (NetworkPool& pool, const void* owner, int timeoutMilliseconds)
{
    struct OwnerSelector final : public juce::ThreadPool::JobSelector
    {
        explicit OwnerSelector (const void* ownerToFind)
            : wanted (ownerToFind)
        {
        }

        // Called under the pool's lock, so every job seen here is alive.
        bool isJobSuitable (juce::ThreadPoolJob* job) override
        {
            // Pool jobs of other kinds fail the cast and are never picked.
            auto* ownedJob = dynamic_cast<OwnedPoolJob*> (job);
            return ownedJob != nullptr && ownedJob->owner == wanted;
        }

        const void* wanted;
    };

    OwnerSelector selector { owner };
    return pool.removeAllJobs (true, timeoutMilliseconds, &selector);
}

juce::ThreadPoolJob::JobStatus OwnedPoolJob::runJob()
{
    VelmoraApi::nameNetworkThread();
    work();
    return jobHasFinished;
}
