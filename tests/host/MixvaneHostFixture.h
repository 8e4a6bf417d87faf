#pragma once

#include "tests/support/MessagePump.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"
#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

/** The Mixvane bundle loaded into the test host. The plug-in finds its data folder through the system
    like any program on the desktop, so the fixture points the system's folders at private ones first.
*/
class MixvaneHostFixture : public testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        ASSERT_TRUE (folders.isInEffect());
        instance = loadMixvane();
        ASSERT_NE (instance, nullptr) << host.getError();
    }

    void TearDown() override
    {
        instance.reset();
        MessagePump::run (10);
    }

    std::unique_ptr<juce::AudioPluginInstance> loadMixvane()
    {
        return host.load (juce::File (VELMORA_MIXVANE_BUNDLE), sampleRate, blockSize);
    }

    PrivateSystemFolders folders;
    PluginHost host;
    TestPlayHead playHead;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
