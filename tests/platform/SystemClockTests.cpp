#include "platform/SystemClock.h"

#include <gtest/gtest.h>

TEST (SystemClock, TheMillisecondCounterIsJucesCounter)
{
    const SystemClock clock;

    for (int read = 0; read < 1000; ++read)
    {
        const auto before = juce::Time::getMillisecondCounter();
        const auto counter = clock.getMillisecondCounter();
        const auto after = juce::Time::getMillisecondCounter();

        ASSERT_LE (Clock::elapsedSince (before, counter), Clock::elapsedSince (before, after))
            << before << " " << counter << " " << after;
    }
}

#if JUCE_LINUX
// Every instance's audio thread reads the counter for every block; JUCE's own read also writes the value
// into a variable that every thread of the module shares.
TEST (SystemClock, ReadingTheCounterLeavesJucesSharedValueAlone)
{
    const SystemClock clock;
    const auto stored = juce::Time::getMillisecondCounter();
    auto counter = stored;

    // Until the counter has moved on: about a millisecond of reads.
    for (int read = 0; read < 100000000 && counter == stored; ++read)
        counter = clock.getMillisecondCounter();

    ASSERT_NE (counter, stored);
    EXPECT_EQ (juce::Time::getApproximateMillisecondCounter(), stored);
}
#endif
