#include "tests/fuzz/FuzzJuce.h"

#include <juce_events/juce_events.h>

#include <map>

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

void FuzzJuce::restoreState (juce::AudioProcessor& processor, const std::uint8_t* bytes, std::size_t size)
{
    static std::map<juce::AudioProcessor*, juce::MemoryBlock> newStates;

    if (newStates.count (&processor) == 0)
        processor.getStateInformation (newStates[&processor]);

    const auto restore = [&processor] (const void* data, std::size_t dataSize)
    {
        processor.setStateInformation (data, (int) dataSize);
        dispatchPendingMessages();

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        return saved;
    };

    const auto& newState = newStates[&processor];
    restore (newState.getData(), newState.getSize());

    const auto saved = restore (bytes, size);

    if (restore (saved.getData(), saved.getSize()) != saved)
        __builtin_trap();
}
