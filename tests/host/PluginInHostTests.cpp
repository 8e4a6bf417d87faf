#include "tests/host/PluginBundles.h"
#include "tests/support/MessagePump.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"
#include "tests/support/TestPlayHead.h"

#include <gtest/gtest.h>

// What each plug-in must do alike in a host. The plug-in finds its folders through the system like any
// program on the desktop, so the fixture points the system's folders at private ones before loading it.
namespace
{
    class PluginInHost : public testing::TestWithParam<PluginBundle>
    {
    protected:
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 512;

        void SetUp() override
        {
            ASSERT_TRUE (folders.isInEffect());
            instance = host.load (juce::File (GetParam().bundle), sampleRate, blockSize);
            ASSERT_NE (instance, nullptr) << host.getError();
        }

        void TearDown() override
        {
            instance.reset();
            MessagePump::run (10);
        }

        PrivateSystemFolders folders;
        PluginHost host;
        TestPlayHead playHead;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
} // namespace

TEST_P (PluginInHost, LoadsWithItsIdentity)
{
    PluginHost::expectVelmoraIdentity (*instance, GetParam().pluginName);
}

TEST_P (PluginInHost, PassesAudioThroughInPlaybackAndExport)
{
    PluginHost::expectPassThroughInEveryTransportState (*instance, playHead, blockSize);
}

INSTANTIATE_TEST_SUITE_P (BothPlugIns, PluginInHost, testing::ValuesIn (bothPluginBundles), NamedAfterCase());
