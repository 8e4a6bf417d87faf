#include "platform/VirtualMidiOutput.h"

std::unique_ptr<MidiMessageOutput> VirtualMidiOutput::open (const juce::String&)
{
    // Windows offers plug-ins no way to create a MIDI port of their own.
    return {};
}
