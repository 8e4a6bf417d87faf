#include "tests/support/MessagePump.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

// A project holds each plug-in's state as JUCE's VST3 wrapper saved it: the processor's own state, a
// 64-bit zero, JUCE's section, that section's 64-bit size and the text "JUCEPrivateData". The host hands
// it back from a file that may be damaged; a size larger than the data there must be refused.

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    struct StateCase
    {
        const char* name;
        const char* bundle;
        const char* tag;       // the processor's state
        const char* attribute; // one value in it, read back from the plug-in
        const char* kept;      // the value a sound state sets first
        const char* damaged;   // the value in the damaged states
    };

    const StateCase stateCases[] = {
        { "Lanecast", VELMORA_LANECAST_BUNDLE, "VelmoraLanecast", "customStemName", "Kick", "Snare" },
        { "Mixvane", VELMORA_MIXVANE_BUNDLE, "VelmoraMixvane", "editorWidth", "900", "1000" },
    };

    const juce::String privateDataMarker ("JUCEPrivateData");

    /** The state as JUCE's wrapper writes it, with the given size in front of the marker, or the true one. */
    juce::MemoryBlock wrapperState (const StateCase& stateCase, const char* value,
                                    std::optional<juce::uint64> sizeField = {})
    {
        juce::XmlElement processorState (stateCase.tag);
        processorState.setAttribute (stateCase.attribute, value);
        juce::MemoryBlock processorBytes;
        juce::AudioProcessor::copyXmlToBinary (processorState, processorBytes);

        juce::ValueTree privateData (privateDataMarker);
        privateData.setProperty ("Bypass", false, nullptr);
        juce::MemoryOutputStream section;
        privateData.writeToStream (section);

        juce::MemoryOutputStream state;
        state << processorBytes;
        state.writeInt64 (0);
        state << section.getMemoryBlock();
        state.writeInt64 ((juce::int64) sizeField.value_or (section.getDataSize()));
        state << privateDataMarker;
        return state.getMemoryBlock();
    }

    /** What JUCE's host keeps of a VST3 plug-in: the component's state, in base 64. */
    juce::MemoryBlock hostState (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (state, bytes);
        return bytes;
    }

    /** The value the plug-in saves now. */
    juce::String savedValue (juce::AudioPluginInstance& instance, const StateCase& stateCase)
    {
        juce::MemoryBlock bytes;
        instance.getStateInformation (bytes);
        const auto state = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());

        if (state == nullptr || state->getChildByName ("IComponent") == nullptr)
            return "(no state)";

        juce::MemoryBlock componentState;
        componentState.fromBase64Encoding (state->getChildByName ("IComponent")->getAllSubText());
        const auto processorState =
            juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());

        if (processorState == nullptr)
            return "(no processor state)";

        return processorState->getStringAttribute (stateCase.attribute);
    }

    class DamagedSavedState : public testing::TestWithParam<StateCase>
    {
    protected:
        void restore (const juce::MemoryBlock& componentState)
        {
            const auto bytes = hostState (componentState);
            instance->setStateInformation (bytes.getData(), (int) bytes.getSize());
            ASSERT_TRUE (MessagePump::runPending());
        }

        PrivateSystemFolders folders;
        PluginHost host;
        TestPlayHead playHead;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
} // namespace

TEST_P (DamagedSavedState, ASizeLargerThanTheDataIsRefusedAndTheStateKept)
{
    const auto& stateCase = GetParam();
    ASSERT_TRUE (folders.isInEffect());
    instance = host.load (juce::File (stateCase.bundle), sampleRate, blockSize);
    ASSERT_NE (instance, nullptr) << host.getError();

    restore (wrapperState (stateCase, stateCase.kept));
    ASSERT_EQ (savedValue (*instance, stateCase), stateCase.kept) << "a sound state was not restored";

    // The largest size that fits leaves no room for the processor's state; one more reaches outside.
    const auto stateSize = (juce::uint64) wrapperState (stateCase, stateCase.damaged).getSize();
    const auto firstTooLarge = stateSize - (juce::uint64) privateDataMarker.length() - 2 * sizeof (juce::int64) + 1;

    for (const auto size :
         { firstTooLarge, (juce::uint64) 100000000, (juce::uint64) std::numeric_limits<juce::int32>::max(),
           std::numeric_limits<juce::uint64>::max() })
    {
        SCOPED_TRACE (size);
        restore (wrapperState (stateCase, stateCase.damaged, size));
        EXPECT_EQ (savedValue (*instance, stateCase), stateCase.kept);
    }

    EXPECT_TRUE (PluginHost::passesAudioThrough (*instance, playHead, 10, blockSize));
}

INSTANTIATE_TEST_SUITE_P (BothPlugins, DamagedSavedState, testing::ValuesIn (stateCases), NamedAfterCase());
