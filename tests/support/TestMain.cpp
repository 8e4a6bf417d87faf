#include "tests/support/TestChildProcess.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test program runs its tests on the message thread of an initialised JUCE, unless one of its
// tests started it as a child process.
int main (int argc, char** argv)
{
    if (const auto childExitCode = TestChildProcess::runIfStartedInRole (argc, argv))
        return *childExitCode;

    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    return RUN_ALL_TESTS();
}
