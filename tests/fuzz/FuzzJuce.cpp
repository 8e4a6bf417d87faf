#include "tests/fuzz/FuzzJuce.h"

#include <juce_events/juce_events.h>

void FuzzJuce::initialise()
{
    // Never shut down: libFuzzer leaves through exit(), which would run JUCE's shutdown after the statics
    // it relies on are gone.
    static const auto* const initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void FuzzJuce::dispatchPendingMessages()
{
    // Messages run in the order they were posted: once the marker has run, so have the rest. A dispatch
    // loop of 0 ms runs one message per turn and never sleeps while one is waiting.
    auto reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });

    while (! reached)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}
