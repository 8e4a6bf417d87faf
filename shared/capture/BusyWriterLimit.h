#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <memory>

/** Lets at most a given number of capture writers work at once, in the order they asked.

    Every engine has its own writer thread; during an export with many tracks they all have work at the
    same time. More of them busy than the machine has cores only takes the cores from the host's audio
    thread and from each other, so each writer takes a turn for a pass of file work and hands it on.

    The plug-in modules of one process do not share their statics, so a limit that all of them keep
    together counts its turns in a word of memory that each of them maps (see the instance link).
*/
class BusyWriterLimit
{
public:
    explicit BusyWriterLimit (int maximumBusyWriters);

    /** A limit whose turns are counted in a 32-bit word of shared memory, zero at first: every limit over
        the same word, in any module of the process, shares them. keepAlive keeps the memory mapped.
    */
    BusyWriterLimit (int maximumBusyWriters, std::uint32_t& sharedTurns, std::shared_ptr<const void> keepAlive);

    /** This module's limit, for engines without a shared one: one core stays for the host's audio thread. */
    static BusyWriterLimit& forCaptureWriters();

    /** How many capture writers may work at once on this machine. */
    static int getCaptureWriterMaximum();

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

    /** Writers waiting for a turn now (of the whole process, for a shared limit). */
    int getWaitingCount() const;

private:
    void take();
    void giveBack();
    void takeShared();

    const int maximumBusy;
    juce::CriticalSection lock;
    int busy = 0;
    std::deque<juce::WaitableEvent*> waiting; // each waiting writer's own event, first come first served

    // Shared: tickets handed out in the low 16 bits, turns given back in the high 16 bits.
    std::uint32_t* sharedTurns = nullptr;
    std::shared_ptr<const void> sharedMemory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusyWriterLimit)
};
