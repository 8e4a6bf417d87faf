#pragma once

#include <juce_core/juce_core.h>

#include <deque>

/** Lets at most a given number of capture writers work at once, in the order they asked.

    Every engine has its own writer thread; during an export with many tracks they all have work at the
    same time. More of them busy than the machine has cores only takes the cores from the host's audio
    thread and from each other, so each writer takes a turn for a pass of file work and hands it on.
*/
class BusyWriterLimit
{
public:
    explicit BusyWriterLimit (int maximumBusyWriters);

    /** The limit every capture engine of the process shares: one core stays for the host's audio thread. */
    static BusyWriterLimit& forCaptureWriters();

    /** Holds a turn for its lifetime; waits for one when all are taken. Never on the audio thread. */
    class Turn
    {
    public:
        explicit Turn (BusyWriterLimit& limitToUse);
        ~Turn();

    private:
        BusyWriterLimit& limit;

        JUCE_DECLARE_NON_COPYABLE (Turn)
    };

    int getMaximumBusyWriters() const noexcept { return maximumBusy; }

    /** Writers waiting for a turn now. */
    int getWaitingCount() const;

private:
    void take();
    void giveBack();

    const int maximumBusy;
    juce::CriticalSection lock;
    int busy = 0;
    std::deque<juce::WaitableEvent*> waiting; // each waiting writer's own event, first come first served

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusyWriterLimit)
};
