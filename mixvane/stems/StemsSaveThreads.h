#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

/** The threads that save stems into folders the user chose, owned by the processor. A view that goes
    stops waiting for its save after a bounded time, but the save's thread is still this owner's: the
    processor's end waits for every save to end, so no thread runs the plug-in's code once the host may
    unload it.
*/
class StemsSaveThreads final
{
public:
    StemsSaveThreads();

    /** Waits for every save that still runs; each was cancelled and stops at its next block. */
    ~StemsSaveThreads();

    /** Runs the work on a thread of its own named threadName; false when no thread could start. */
    bool launch (const char* threadName, std::function<void()> work);

    /** Saves whose threads have not ended yet. */
    int getRunningCount() const;

private:
    class SaveThread;

    void joinEnded();

    std::vector<std::unique_ptr<SaveThread>> threads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemsSaveThreads)
};
