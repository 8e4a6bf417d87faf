/*
 * Creates a named ALSA sequencer MIDI port through JUCE, only when the sequencer device exists,
 * and wraps the JUCE output as a MidiMessageOutput.
 */
#include "platform/VirtualMidiOutput.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
    class AlsaMidiOutput final : public MidiMessageOutput
    {
    public:
        explicit AlsaMidiOutput (std::unique_ptr<juce::MidiOutput> outputToUse)
            : output (std::move (outputToUse))
        {
        }

        // The output is never null, because open builds this only from a created device.
        void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

    private:
        std::unique_ptr<juce::MidiOutput> output;
    };
} // namespace

std::unique_ptr<MidiMessageOutput> VirtualMidiOutput::open (const juce::String& name)
{
    // Without the sequencer device ALSA could only print its failure into the host's terminal.
    if (! juce::File ("/dev/snd/seq").exists())
        return {};

    // A null device from JUCE is passed on as a null output.
    if (auto output = juce::MidiOutput::createNewDevice (name))
        return std::make_unique<AlsaMidiOutput> (std::move (output));

    return {};
}
