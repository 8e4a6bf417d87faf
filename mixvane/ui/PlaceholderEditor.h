#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A plain window for the mix plug-in until its real editor exists: the product name and nothing else. */
class PlaceholderEditor final : public juce::AudioProcessorEditor
{
public:
    explicit PlaceholderEditor (juce::AudioProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderEditor)
};
