#include "DamagedPrivateSections.h"
#include "tests/support/MessagePump.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

// A project holds each plug-in's state as JUCE's VST3 wrapper saved it: the processor's own state, a
// 64-bit zero, JUCE's section, that section's 64-bit size and the text "JUCEPrivateData". The host hands
// it back from a file that may be damaged; a size larger than the data there must be refused, and a
// section other than the one the wrapper writes must be ignored.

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

    /** JUCE's section as the wrapper writes it: the bypass flag alone. */
    juce::MemoryBlock bypassSection (bool bypassed)
    {
        juce::ValueTree privateData (privateDataMarker);
        privateData.setProperty ("Bypass", bypassed, nullptr);
        juce::MemoryOutputStream section;
        privateData.writeToStream (section);
        return section.getMemoryBlock();
    }

    /** The state as JUCE's wrapper writes it around the given section, with the given size in front of
        the marker, or the true one.
    */
    juce::MemoryBlock wrapperState (const StateCase& stateCase, const char* value,
                                    const juce::MemoryBlock& section = bypassSection (false),
                                    std::optional<juce::uint64> sizeField = {})
    {
        juce::XmlElement processorState (stateCase.tag);
        processorState.setAttribute (stateCase.attribute, value);
        juce::MemoryBlock processorBytes;
        juce::AudioProcessor::copyXmlToBinary (processorState, processorBytes);

        juce::MemoryOutputStream state;
        state << processorBytes;
        state.writeInt64 (0);
        state << section;
        state.writeInt64 ((juce::int64) sizeField.value_or (section.getSize()));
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

    juce::String hexOf (const juce::MemoryBlock& bytes)
    {
        return juce::String::toHexString (bytes.getData(), (int) bytes.getSize());
    }

    /** JUCE's section in the state that the plug-in saves now, in hexadecimal. */
    juce::String savedSection (juce::AudioPluginInstance& instance)
    {
        const auto componentState = PluginHost::getSavedComponentState (instance);
        const auto markerSize = (size_t) privateDataMarker.length();

        if (componentState.getSize() < markerSize + sizeof (juce::uint64))
            return {};

        juce::uint64 sectionSize = 0;
        componentState.copyTo (&sectionSize, (int) (componentState.getSize() - markerSize - sizeof (sectionSize)),
                               sizeof (sectionSize));
        const auto sectionEnd = componentState.getSize() - markerSize - sizeof (sectionSize);

        if (sectionSize > sectionEnd)
            return {};

        return hexOf ({ componentState.begin() + (sectionEnd - sectionSize), (size_t) sectionSize });
    }

    /** The value the plug-in saves now. */
    juce::String savedValue (juce::AudioPluginInstance& instance, const StateCase& stateCase)
    {
        const auto componentState = PluginHost::getSavedComponentState (instance);

        if (componentState.isEmpty())
            return "(no state)";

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
        restore (wrapperState (stateCase, stateCase.damaged, bypassSection (false), size));
        EXPECT_EQ (savedValue (*instance, stateCase), stateCase.kept);
    }

    EXPECT_TRUE (PluginHost::passesAudioThrough (*instance, playHead, 10, blockSize));
}

// Sections from damaged projects whose property or child counts ran into the billions: JUCE's reader
// trusted them, and hung the host for many seconds per state or overflowed an array's size.
TEST_P (DamagedSavedState, ASectionOtherThanTheWrappersIsIgnoredAndTheProcessorStateRestored)
{
    const auto& stateCase = GetParam();
    ASSERT_TRUE (folders.isInEffect());
    instance = host.load (juce::File (stateCase.bundle), sampleRate, blockSize);
    ASSERT_NE (instance, nullptr) << host.getError();

    for (auto index = 0; index < DamagedPrivateSections::namedResourceListSize; ++index)
    {
        SCOPED_TRACE (DamagedPrivateSections::originalFilenames[index]);
        int size = 0;
        const auto* data =
            DamagedPrivateSections::getNamedResource (DamagedPrivateSections::namedResourceList[index], size);
        ASSERT_NE (data, nullptr);

        restore (wrapperState (stateCase, stateCase.kept, bypassSection (true)));
        ASSERT_EQ (savedValue (*instance, stateCase), stateCase.kept) << "a sound state was not restored";
        ASSERT_EQ (savedSection (*instance), hexOf (bypassSection (true))) << "the bypass flag was not restored";

        restore (wrapperState (stateCase, stateCase.damaged, juce::MemoryBlock (data, (size_t) size)));
        EXPECT_EQ (savedValue (*instance, stateCase), stateCase.damaged);
        EXPECT_EQ (savedSection (*instance), hexOf (bypassSection (true))) << "the bypass flag changed";
    }

    EXPECT_TRUE (PluginHost::passesAudioThrough (*instance, playHead, 10, blockSize));
}

INSTANTIATE_TEST_SUITE_P (BothPlugins, DamagedSavedState, testing::ValuesIn (stateCases), NamedAfterCase());
