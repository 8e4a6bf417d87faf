#include "platform/SystemClock.h"

juce::uint32 SystemClock::getMillisecondCounter() const noexcept
{
    return juce::Time::getMillisecondCounter();
}

double SystemClock::getMillisecondCounterHiRes() const noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::int64 SystemClock::currentTimeMillis() const noexcept
{
    return juce::Time::currentTimeMillis();
}
