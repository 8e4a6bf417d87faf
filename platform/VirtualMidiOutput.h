#pragma once

#include "platform/MidiMessageOutput.h"

#include <memory>

/** A MIDI output that the plug-in itself offers, for other programs to connect to. */
struct VirtualMidiOutput
{
    /** Linux: an ALSA sequencer port of that name; null where the system has no sequencer (no
        /dev/snd/seq). Windows: always null, since there is no system way to create one.
    */
    static std::unique_ptr<MidiMessageOutput> open (const juce::String& name);
};
