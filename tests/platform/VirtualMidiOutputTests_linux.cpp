/*
 * Checks that VirtualMidiOutput::open makes an ALSA sequencer port that other programs can read
 * from. The test finds the port in juce::MidiInput's device list and opens it with a Collector. It
 * then sends one fixed message and waits until it arrives unchanged. On a machine without
 * /dev/snd/seq, open must give nullptr instead. Each test skips on the kind of machine it cannot
 * exercise.
 */
#include "platform/VirtualMidiOutput.h"
#include "tests/support/MessagePump.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <mutex>

namespace
{
    /** Keeps every message that reaches an ALSA input. */
    struct Collector final : public juce::MidiInputCallback
    {
        // Runs on the MIDI input's thread, so the lock keeps it from racing with take on the test
        // thread.
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            const std::scoped_lock scope (lock);
            const auto* data = message.getRawData();
            received.emplace_back (data, data + message.getRawDataSize());
        }

        // Returns a copy, so the caller can inspect the messages without holding the lock while
        // more arrive.
        std::vector<std::vector<juce::uint8>> take()
        {
            const std::scoped_lock scope (lock);
            return received;
        }

        std::mutex lock;
        std::vector<std::vector<juce::uint8>> received;
    };
} // namespace

TEST (VirtualMidiOutput, AnAlsaPortCarriesALocateToAProgramConnectedToIt)
{
    if (! juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has no ALSA sequencer (/dev/snd/seq), so no virtual MIDI port can be made";

    // A random number in the name keeps a port from another run or process from being taken for
    // this one.
    const auto name = "Velmora Mixvane test " + juce::String (juce::Random::getSystemRandom().nextInt64());
    auto output = VirtualMidiOutput::open (name);
    ASSERT_NE (output, nullptr);

    // The plug-in's output is an input for every other program.
    juce::MidiDeviceInfo port;

    // Matched by containment, so the listing may put other text around the given name.
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (device.name.contains (name))
            port = device;

    ASSERT_TRUE (port.identifier.isNotEmpty()) << "the port is not offered to other programs";

    Collector collector;
    auto input = juce::MidiInput::openDevice (port.identifier, &collector);
    ASSERT_NE (input, nullptr);
    // The input is started before anything is sent, so the message cannot go out while nothing is
    // listening.
    input->start();

    const std::vector<juce::uint8> locate {
        0xf0, 0x7f, 0x7f, 0x06, 0x44, 0x06, 0x01, 0x21, 0x02, 0x05, 0x0c, 0x00, 0xf7
    };
    // The message is sent as these exact bytes and is compared byte for byte on arrival.
    output->sendMessageNow (juce::MidiMessage (locate.data(), (int) locate.size()));

    EXPECT_TRUE (MessagePump::runUntil ([&] { return ! collector.take().empty(); }));
    input->stop();

    const auto received = collector.take();
    // Exactly one message must arrive: the bytes were neither split nor duplicated on the way.
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received.front(), locate);
}

TEST (VirtualMidiOutput, WithoutASequencerNothingOpens)
{
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has an ALSA sequencer; the other case tests the port";

    EXPECT_EQ (VirtualMidiOutput::open ("Velmora Mixvane"), nullptr);
}
