#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

void MessagePump::run (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool MessagePump::runUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if ((juce::int32) (deadline - juce::Time::getMillisecondCounter()) <= 0)
            return condition();

        run (5);
    }

    return true;
}
