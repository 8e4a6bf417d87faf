/*
 * Loads each bundle in bothPluginBundles through PluginHost as a VST3 module. It checks the
 * module's identity, that audio passes through across two load and unload rounds, and that its
 * editor opens in a desktop window. The fixture keeps one PluginHost and one TestPlayHead per
 * test. load() reports a failed load with the host's error and returns null, and each test then
 * asserts before using the instance. unload() belongs after the instance's last use, since it
 * destroys the instance and then pumps messages.
 */
#include "tests/host/PluginBundles.h"
#include "tests/support/MessagePump.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/PluginHost.h"
#include "tests/support/TestPlayHead.h"

#include <gtest/gtest.h>

// The Windows bundles as a Windows host meets them: JUCE's VST3 host finds the module, the module needs
// nothing but Windows' own DLLs, and unloading it leaves the process sound for the next load.
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    class WindowsBundle : public testing::TestWithParam<PluginBundle>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            auto instance = host.load (juce::File (GetParam().bundle), sampleRate, blockSize);
            // EXPECT rather than ASSERT, so a failed load reports the host's error and still
            // returns, leaving the null check to the caller.
            EXPECT_NE (instance, nullptr) << host.getError();
            return instance;
        }

        void unload (std::unique_ptr<juce::AudioPluginInstance>& instance)
        {
            instance.reset();
            // Pumps the message loop after destroying the instance, so messages posted while
            // unloading are handled before the test goes on or loads the module again.
            MessagePump::run (10);
        }

        PluginHost host;
        TestPlayHead playHead;
    };
} // namespace

TEST_P (WindowsBundle, LoadsWithItsIdentityAndAStereoBus)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    PluginHost::expectVelmoraIdentity (*instance, GetParam().pluginName);
    EXPECT_EQ (instance->getPluginDescription().pluginFormatName, "VST3");

    unload (instance);
}

TEST_P (WindowsBundle, PassesAudioThroughAgainAfterBeingUnloadedAndLoaded)
{
    // Two full rounds in one test: the second load must work in the process that the first unload
    // left behind.
    for (const auto* round : { "first load", "second load" })
    {
        SCOPED_TRACE (round);
        auto instance = load();
        ASSERT_NE (instance, nullptr);

        EXPECT_TRUE (PluginHost::passesAudioThrough (*instance, playHead, 50, blockSize));

        // Resources are released before the instance is destroyed, as a host does at the end of
        // playback.
        instance->releaseResources();
        unload (instance);
    }
}

TEST_P (WindowsBundle, OpensItsEditorInAWindowAndClosesIt)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    // Pumping messages lets the window be created and laid out before it is checked.
    MessagePump::run (50);

    EXPECT_TRUE (editor->isOnDesktop());
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);

    // The editor is destroyed before its instance, with messages handled in between.
    editor.reset();
    MessagePump::run (10);
    unload (instance);
}

// Creates one instance of each test per bundle in bothPluginBundles, each named by NamedAfterCase.
INSTANTIATE_TEST_SUITE_P (BothPlugins, WindowsBundle, testing::ValuesIn (bothPluginBundles), NamedAfterCase());
