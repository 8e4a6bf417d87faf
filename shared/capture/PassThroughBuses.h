#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The bus layouts both plug-ins accept: they pass their audio through, so the input must match an
    output that is mono or stereo.
*/
struct PassThroughBuses
{
    static bool isSupported (const juce::AudioProcessor::BusesLayout& layouts);
};
