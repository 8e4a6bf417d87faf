#include "mixvane/core/AudioPluginAudioProcessor.h"

AudioPluginAudioProcessor::AudioPluginAudioProcessor (const Environment&)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor() = default;
