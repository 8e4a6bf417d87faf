#include "tests/host/MixvaneHostFixture.h"

#include <gtest/gtest.h>

namespace
{
    class MixvaneHost : public MixvaneHostFixture
    {
    protected:
        // Renders known audio and checks that every block leaves the plug-in exactly as it went in.
        void expectPassThrough (int numBlocks)
        {
            EXPECT_TRUE (PluginHost::passesAudioThrough (*instance, playHead, numBlocks, blockSize));
        }

        juce::Array<juce::File> findCaptures() const
        {
            return folders.getProductDataFolder()
                .getChildFile ("Captures")
                .findChildFiles (juce::File::findFiles, false, "*.wav");
        }
    };
} // namespace

TEST_F (MixvaneHost, RecordsNothingWhileNotArmed)
{
    instance->setNonRealtime (true);
    expectPassThrough (200);
    instance->setNonRealtime (false);
    MessagePump::run (100);

    EXPECT_TRUE (findCaptures().isEmpty());
}
