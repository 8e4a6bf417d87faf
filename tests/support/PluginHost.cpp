#include "tests/support/PluginHost.h"

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::File& bundle, double sampleRate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "No plug-in found in " + bundle.getFullPathName();
        return {};
    }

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

    if (playHead.isPlaying)
        playHead.advance (block.getNumSamples());
}
