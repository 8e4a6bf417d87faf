/*
 * Accepts a bus layout only when the main output is mono or stereo and the main input matches it
 * exactly.
 */
#include "shared/capture/PassThroughBuses.h"

bool PassThroughBuses::isSupported (const juce::AudioProcessor::BusesLayout& layouts)
{
    const auto output = layouts.getMainOutputChannelSet();
    return (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo()) &&
           layouts.getMainInputChannelSet() == output;
}
