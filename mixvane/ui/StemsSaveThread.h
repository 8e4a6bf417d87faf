#pragma once

#include "mixvane/stems/StemUploadPlan.h"
#include "mixvane/stems/StemZipResult.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Saves a take's stems into a folder on a thread of its own. Its owner keeps it: deleting it cancels the
    save and waits for the thread, so no save outlives the panel that started it, nor the plug-in module.
    A cancelled save removes what it wrote.
*/
class StemsSaveThread final : private juce::Thread
{
public:
    using SaveFunction =
        std::function<StemZipResult (const StemUploadPlan&, const juce::File&, const std::function<bool (double)>&)>;

    /** Called on the save thread with the outcome, unless the save was cancelled. */
    using FinishedFunction = std::function<void (const StemZipResult&)>;

    StemsSaveThread (StemUploadPlan plan, juce::File destination, std::shared_ptr<std::atomic<double>> progress,
                     std::shared_ptr<std::atomic<bool>> cancelFlag, SaveFunction save, FinishedFunction onFinished);

    /** Cancels the save and waits until the thread has ended. */
    ~StemsSaveThread() override;

    bool start() { return startThread(); }

    bool isRunning() const { return isThreadRunning(); }

    static constexpr const char* threadName = "Velmora stems save";

private:
    void run() override;

    const StemUploadPlan plan;
    const juce::File destination;
    const std::shared_ptr<std::atomic<double>> progress;
    const std::shared_ptr<std::atomic<bool>> cancelFlag;
    const SaveFunction save;
    const FinishedFunction onFinished;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemsSaveThread)
};
