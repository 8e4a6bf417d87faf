/*
 * Tests WakeSignal as one pending flag. Two signals before a wait let only one wait through, and
 * wait(-1) waits with no time limit. The second test wakes a thread that is already sleeping on
 * the signal.
 */
#include "platform/WakeSignal.h"

#include <gtest/gtest.h>

TEST (WakeSignal, ASignalGivenBeforeTheWaitEndsItAtOnceAndSignalsDoNotCount)
{
    WakeSignal wake;
    wake.signal();
    wake.signal();

    EXPECT_TRUE (wake.wait (-1));
    // The earlier signals were used up by the first wait, so this one times out after 10 ms and
    // returns false.
    EXPECT_FALSE (wake.wait (10));
}

TEST (WakeSignal, WakesAThreadThatSleepsOnIt)
{
    WakeSignal wake;
    std::atomic<int> state { 0 }; // 1 about to wait, 2 woken

    juce::Thread::launch (
        [&]
        {
            state.store (1);
            const auto woken = wake.wait (-1);
            // State 3 would mean the wait returned without a signal, which fails the check below.
            state.store (woken ? 2 : 3);
        });

    // Waits up to about ten seconds for the thread to start, then signals whether or not it has
    // reached its wait.
    for (int attempt = 0; attempt < 10000 && state.load() == 0; ++attempt)
        juce::Thread::sleep (1);

    // Whether the signal comes before or during the sleep, the waiter wakes.
    wake.signal();

    for (int attempt = 0; attempt < 10000 && state.load() < 2; ++attempt)
        juce::Thread::sleep (1);

    EXPECT_EQ (state.load(), 2);
}
