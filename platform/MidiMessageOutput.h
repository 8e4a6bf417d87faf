#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Where the plug-in's MIDI messages leave it; tests put a recorder in its place. */
class MidiMessageOutput
{
public:
    virtual ~MidiMessageOutput() = default;

    /** Sends at once; whether the driver delivered it is not known. */
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};
