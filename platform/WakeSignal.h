#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Wakes one waiting thread from any thread, the audio thread included.

    signal() takes no lock and allocates nothing; when the signal is already pending it is a single
    atomic load, and it enters the system only when the waiter really sleeps. Signals do not count:
    any number of them before a wait end one wait. One thread waits at a time.
*/
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();

    void signal() noexcept;

    /** Returns true when signalled, false after timeoutMs (a negative time-out waits until signalled). */
    bool wait (int timeoutMs) noexcept;

private:
    // 0 nothing pending, 1 signalled, 2 the waiter sleeps (or is about to).
    std::atomic<int> word { 0 };
    void* systemEvent = nullptr; // Windows only: the event the waiter sleeps on

    void sleepWhileWaiting (int timeoutMs) noexcept;
    void wakeSleeper() noexcept;

    JUCE_DECLARE_NON_COPYABLE (WakeSignal)
};
