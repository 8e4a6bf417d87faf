#include "platform/SystemClock.h"

juce::uint32 SystemClock::getMillisecondCounter() const noexcept
{
#if JUCE_LINUX
    // JUCE's counter is this reading of the monotonic clock, but JUCE also stores it on every call into one
    // variable of the module that every thread writes: a locked instruction on a cache line shared with the
    // timer and writer threads, for each block of each instance. Read alone, it is the same value.
    return (juce::uint32) (juce::Time::getHighResolutionTicks() / 1000);
#else
    return juce::Time::getMillisecondCounter();
#endif
}

double SystemClock::getMillisecondCounterHiRes() const noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::int64 SystemClock::currentTimeMillis() const noexcept
{
    return juce::Time::currentTimeMillis();
}
