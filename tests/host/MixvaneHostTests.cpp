#include "tests/support/MessagePump.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"
#include "tests/support/TestSignal.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The plug-in finds its data folder through the system like any program on the desktop, so the
    // test points the system's folders at private ones before loading it.
    class MixvaneHost : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (folders.isInEffect());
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
            return folders.getProductDataFolder().getChildFile ("Captures").findChildFiles (juce::File::findFiles, false, "*.wav");
        }

        PrivateSystemFolders folders;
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
