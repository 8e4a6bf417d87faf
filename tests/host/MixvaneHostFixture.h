#pragma once

#include "mixvane/core/PluginState.h"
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

    /** True once the plug-in itself, not only the host's window, has taken this editor size: the size in
        the state it saves now.
    */
    bool savesEditorSize (int width, int height) const
    {
        const auto blob = PluginHost::getSavedComponentState (*instance);
        const auto state = PluginState::readFrom (blob.getData(), (int) blob.getSize());
        return state.has_value() && state->editorWidth == width && state->editorHeight == height;
    }

    PrivateSystemFolders folders;
    PluginHost host;
    TestPlayHead playHead;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
