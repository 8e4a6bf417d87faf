#pragma once

#include "mixvane/stems/StemUploadPlan.h"
#include "mixvane/stems/StemsSaveThreads.h"
#include "mixvane/stems/StemZipResult.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Saves a take's stems into a folder on a thread of the processor's. Deleting this handle cancels the
    save and waits a bounded time for it: the save stops at its next block and removes what it wrote,
    and one that a stalled destination holds longer finishes on its own, keeping its copies, instead of
    blocking the host's message thread. Its thread stays the processor's, whose end waits no longer than
    what is left of the same bound.
*/
class StemsSaveThread final
{
public:
    using SaveFunction =
        std::function<StemZipResult (const StemUploadPlan&, const juce::File&, const std::function<bool (double)>&)>;

    /** Called on the save thread with the outcome, unless the save was cancelled. */
    using FinishedFunction = std::function<void (const StemZipResult&)>;

    StemsSaveThread (StemUploadPlan plan, juce::File destination, std::shared_ptr<std::atomic<double>> progress,
                     std::shared_ptr<std::atomic<bool>> cancelFlag, SaveFunction save, FinishedFunction onFinished);

    /** Cancels the save and waits for it at most cancelWaitMs. */
    ~StemsSaveThread();

    bool start (StemsSaveThreads& owner);

    bool isRunning() const;

    static constexpr const char* threadName = "Velmora stems save";

    /** The save checks its cancel flag after every block of about a tenth of a second's work; this is
        the longest the message thread waits for it.
    */
    static constexpr int cancelWaitMs = StemsSaveThreads::stopWaitMs;

private:
    struct Job;

    std::shared_ptr<Job> job;
    std::shared_ptr<StemsSaveThreads::Save> save;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemsSaveThread)
};
