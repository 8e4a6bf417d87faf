#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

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

bool MessagePump::runPending (int timeoutMilliseconds)
{
    // Messages are dispatched in the order they were posted, so once this one has run, so have the others.
    auto reached = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([reached] { reached->store (true); });
    return runUntil ([reached] { return reached->load(); }, timeoutMilliseconds);
}
