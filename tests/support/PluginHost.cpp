/*
 * Drives a VST3 plug-in like a host. load makes and prepares an instance, and render runs one
 * block against a test play head and moves it on. The checks build on render: they fill blocks
 * from the play head's position and compare each result with a copy taken before processing. The
 * play head is shared state: render advances it, and the transport check changes its flags in turn
 * and leaves them changed.
 */
#include "tests/support/PluginHost.h"
#include "tests/support/TestSignal.h"

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::File& bundle, double sampleRate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "No plug-in found in " + bundle.getFullPathName();
        return {};
    }

    // Only the first type in the bundle is used; on failure createInstanceFromDescription leaves
    // its reason in error, which getError returns.
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    if (instance != nullptr)
        instance->prepareToPlay (sampleRate, blockSize);

    return instance;
}

void PluginHost::render (juce::AudioPluginInstance& instance, TestPlayHead& playHead, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    instance.setPlayHead (&playHead);
    instance.processBlock (block, midi);

    // A stopped transport keeps its position, so every block rendered while stopped reports the
    // same sample time.
    if (playHead.isPlaying)
        playHead.advance (block.getNumSamples());
}

testing::AssertionResult PluginHost::passesAudioThrough (juce::AudioPluginInstance& instance, TestPlayHead& playHead,
                                                         int numBlocks, int blockSize)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::AudioBuffer<float> expected (2, blockSize);

    for (int index = 0; index < numBlocks; ++index)
    {
        TestSignal::fill (block, playHead.timeInSamples);
        expected.makeCopyOf (block);
        render (instance, playHead, block);

        // memcmp compares bits, so even 0.0 turning into -0.0 counts as a change. The first
        // changed block ends the run with a message such as "block 3 channel 1 changed".
        for (int channel = 0; channel < 2; ++channel)
            if (std::memcmp (block.getReadPointer (channel), expected.getReadPointer (channel),
                             sizeof (float) * (size_t) blockSize) != 0)
                return testing::AssertionFailure() << "block " << index << " channel " << channel << " changed";
    }

    return testing::AssertionSuccess();
}

void PluginHost::expectVelmoraIdentity (juce::AudioPluginInstance& instance, const juce::String& name)
{
    const auto description = instance.getPluginDescription();

    EXPECT_EQ (description.name, name);
    EXPECT_EQ (description.manufacturerName, "Velmora");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_TRUE (description.category.contains ("Fx"));
    EXPECT_TRUE (description.category.contains ("Tools"));
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance.getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (instance.getLatencySamples(), 0);
    EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);
}

void PluginHost::expectPassThroughInEveryTransportState (juce::AudioPluginInstance& instance, TestPlayHead& playHead,
                                                         int blockSize)
{
    EXPECT_TRUE (passesAudioThrough (instance, playHead, 50, blockSize)) << "playing";

    // The export pass sets the non-realtime flag and clears it afterwards, so the later passes run
    // as realtime again.
    instance.setNonRealtime (true);
    EXPECT_TRUE (passesAudioThrough (instance, playHead, 50, blockSize)) << "exporting";
    instance.setNonRealtime (false);

    // The states accumulate and are not restored: the last pass is both stopped and without a
    // position, and the caller's play head is left that way.
    playHead.isPlaying = false;
    EXPECT_TRUE (passesAudioThrough (instance, playHead, 5, blockSize)) << "stopped";

    playHead.hasPosition = false;
    EXPECT_TRUE (passesAudioThrough (instance, playHead, 5, blockSize)) << "without a position";
}

juce::MemoryBlock PluginHost::getSavedComponentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostBlob;
    instance.getStateInformation (hostBlob);
    // The host's blob is JUCE binary XML, with the plug-in's own state held as base64 text in its
    // IComponent child; if either is missing, the returned block stays empty.
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());
    juce::MemoryBlock componentState;

    if (hostState != nullptr && hostState->getChildByName ("IComponent") != nullptr)
        componentState.fromBase64Encoding (hostState->getChildByName ("IComponent")->getAllSubText());

    return componentState;
}
