/*
 * Checks DawTransport's locate. Each case builds a transport for a given host type and executable
 * path and gives it a recording MIDI output whose messages land in a shared list. It then compares
 * locate's return value and the bytes sent. Refused hosts and a transport without an output must
 * return unavailable and send nothing. Every caller of sharedDawTransport must get one instance,
 * which dies with its last owner.
 */
#include "mixvane/ui/DawTransport.h"
#include "tests/ui/RecordingMidiOutput.h"

#include <gtest/gtest.h>

namespace
{
    using Bytes = std::vector<juce::uint8>;

    // Builds a Host with only its type and executable path set; the default Ardour path serves
    // cases where only the type matters.
    DawTransport::Host hostOfType (juce::PluginHostType::HostType type, const juce::String& path = "/usr/bin/ardour8")
    {
        DawTransport::Host host;
        host.type.type = type;
        host.executablePath = path;
        return host;
    }

    /** A transport with a recording output, and the messages it sent. */
    struct TransportRig
    {
        // The output records into the same list the rig keeps, so the test can still read what was
        // sent after the transport takes ownership of the output.
        explicit TransportRig (DawTransport::Host host)
        {
            transport.host = std::move (host);
            transport.midiOutput = std::make_unique<RecordingMidiOutput> (sent);
        }

        std::shared_ptr<RecordingMidiOutput::Messages> sent = std::make_shared<RecordingMidiOutput::Messages>();
        DawTransport transport;
    };

    Bytes locateBytes (juce::uint8 hours, juce::uint8 minutes, juce::uint8 seconds, juce::uint8 frames)
    {
        return { 0xf0, 0x7f, 0x7f, 0x06, 0x44, 0x06, 0x01, hours, minutes, seconds, frames, 0x00, 0xf7 };
    }
} // namespace

// Worked example: 3725.5 s is 1 h 2 min 5.5 s, so Ardour expects minutes 0x02 and seconds 0x05,
// and Logic expects the same with one more hour. Negative times clamp to zero, even Logic's -7200
// s after its hour is added. Reaper's 59 s plus an offset of 1 s lands on exactly one minute, and
// the last case writes 99:59:59 with 99 or-ed into the hour field.
TEST (DawTransportLocate, SendsTheMmcLocateOfEachTime)
{
    struct Case
    {
        juce::PluginHostType::HostType host;
        double seconds, offset;
        Bytes expected;
    };

    const Case cases[] = {
        { juce::PluginHostType::Ardour, 3725.5, 0.0, locateBytes (0x21, 0x02, 0x05, 0x0c) },
        // Logic's timeline starts at 1:00:00:00.
        { juce::PluginHostType::AppleLogic, 3725.5, 0.0, locateBytes (0x22, 0x02, 0x05, 0x0c) },
        { juce::PluginHostType::AppleLogic, -7200.0, 0.0, locateBytes (0x20, 0x00, 0x00, 0x00) },
        { juce::PluginHostType::UnknownHost, -3.5, 0.0, locateBytes (0x20, 0x00, 0x00, 0x00) },
        { juce::PluginHostType::BitwigStudio, 0.999, 0.0, locateBytes (0x20, 0x00, 0x00, 0x18) },
        { juce::PluginHostType::Reaper, 59.0, 1.0, locateBytes (0x20, 0x01, 0x00, 0x00) },
        { juce::PluginHostType::Reaper, 359999.0, 0.0, locateBytes (0x20 | 99, 59, 59, 0x00) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.seconds).toStdString());
        TransportRig rig (hostOfType (c.host));
        EXPECT_EQ (rig.transport.locate (c.seconds, c.offset), DawTransport::sent);
        // ASSERT rather than EXPECT, so front() is never read from an empty list.
        ASSERT_EQ (rig.sent->size(), 1u);
        EXPECT_EQ (rig.sent->front(), c.expected);
    }
}

TEST (DawTransportLocate, RefusesLiveLunaAndAMissingOutputWithoutSending)
{
    struct Case
    {
        juce::PluginHostType::HostType host;
        const char* path;
    };

    // Every listed Live type is refused by its type alone. The Luna cases are unknown hosts
    // refused by their path, including one where Luna only begins a folder name.
    const Case refused[] = {
        { juce::PluginHostType::AbletonLive6, "/opt/live/Live" },
        { juce::PluginHostType::AbletonLive11, "/opt/live/Live" },
        { juce::PluginHostType::AbletonLiveGeneric, "/opt/live/Live" },
        { juce::PluginHostType::UnknownHost, "C:\\Program Files\\Universal Audio\\LUNA\\LUNA.exe" },
        { juce::PluginHostType::UnknownHost, "/opt/luna/bin/host" },
        { juce::PluginHostType::UnknownHost, "/home/sam/Lunatic Studio/daw" },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.path);
        TransportRig rig (hostOfType (c.host, c.path));
        EXPECT_EQ (rig.transport.locate (10.0, 0.0), DawTransport::unavailable);
        EXPECT_TRUE (rig.sent->empty());
    }

    // A default transport has no output, so locate refuses at any time, zero included.
    DawTransport withoutOutput;
    withoutOutput.host = hostOfType (juce::PluginHostType::Ardour);
    EXPECT_EQ (withoutOutput.locate (10.0, 0.0), DawTransport::unavailable);
    EXPECT_EQ (withoutOutput.locate (0.0, 0.0), DawTransport::unavailable);
}

TEST (DawTransportShared, OpenEditorsShareOneInstanceUntilTheLastLetsGo)
{
    auto first = sharedDawTransport();
    auto second = sharedDawTransport();
    EXPECT_EQ (first.get(), second.get());

    // The weak pointer watches the instance without keeping it alive, so its expiry shows that the
    // last reset destroyed it.
    const std::weak_ptr<DawTransport> watched = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (watched.expired());

    // Without a sequencer the module opens no output, so every locate ends as unavailable.
    if (! juce::File ("/dev/snd/seq").exists())
    {
        EXPECT_EQ (sharedDawTransport()->locate (1.0, 0.0), DawTransport::unavailable);
    }
}
