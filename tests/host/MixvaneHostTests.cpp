#include "tests/support/MessagePump.h"
#include "tests/support/PluginHost.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The plug-in reads its data folder from the environment like any program on the desktop,
    // so the test points it at a private folder before loading it.
    class MixvaneHost : public testing::Test
    {
    protected:
        void SetUp() override
        {
            setenv ("XDG_DATA_HOME", dataHome.getFolder().getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_RUNTIME_DIR", runtime.getFolder().getFullPathName().toRawUTF8(), 1);
            instance = host.load (juce::File (VELMORA_MIXVANE_BUNDLE), sampleRate, blockSize);
            ASSERT_NE (instance, nullptr) << host.getError();
        }

        void TearDown() override
        {
            instance.reset();
            MessagePump::run (10);
        }

        // Renders known audio and checks that every block leaves the plug-in exactly as it went in.
        void expectPassThrough (int numBlocks)
        {
            EXPECT_TRUE (PluginHost::passesAudioThrough (*instance, playHead, numBlocks, blockSize));
        }

        juce::Array<juce::File> findCaptures() const
        {
            return dataHome.getChildFile ("Velmora Mixvane/Captures").findChildFiles (juce::File::findFiles, false, "*.wav");
        }

        TemporaryFolder dataHome, runtime;
        PluginHost host;
        TestPlayHead playHead;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
} // namespace

TEST_F (MixvaneHost, LoadsWithItsIdentity)
{
    PluginHost::expectVelmoraIdentity (*instance, "Velmora Mixvane");
}

TEST_F (MixvaneHost, PassesAudioThroughInPlaybackAndExport)
{
    PluginHost::expectPassThroughInEveryTransportState (*instance, playHead, blockSize);
}

TEST_F (MixvaneHost, RecordsNothingWhileNotArmed)
{
    instance->setNonRealtime (true);
    expectPassThrough (200);
    instance->setNonRealtime (false);
    MessagePump::run (100);

    EXPECT_TRUE (findCaptures().isEmpty());
}
