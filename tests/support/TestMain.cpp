#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test program runs its tests on the message thread of an initialised JUCE.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    return RUN_ALL_TESTS();
}
