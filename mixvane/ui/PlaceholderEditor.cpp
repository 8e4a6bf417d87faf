/*
 * Fills the window with a flat colour and draws the processor's name centred over it in a fixed
 * 760 by 600 window.
 */
#include "mixvane/ui/PlaceholderEditor.h"

PlaceholderEditor::PlaceholderEditor (juce::AudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit)
{
    setSize (760, 600);
}

void PlaceholderEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111214));
    g.setColour (juce::Colours::white);
    g.setFont (24.0f);
    g.drawText (processor.getName(), getLocalBounds(), juce::Justification::centred);
}
