#pragma once

#include "platform/HostIdentity.h"
#include "platform/MidiMessageOutput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

/** Moves the DAW's playhead: sends a MIDI Machine Control Locate (25 frames per second, to all devices)
    through the module's MIDI output. Some hosts are refused outright. Message thread only.
*/
struct DawTransport
{
    /** What decides whether a host gets a locate, and at which offset. */
    struct Host
    {
        juce::PluginHostType type;
        juce::String executablePath;

        /** The process this module runs in. */
        static Host current (const HostIdentity& identity);
    };

    enum Outcome
    {
        sent = 0,
        unavailable = 1
    };

    using LocateBytes = std::array<juce::uint8, 13>;

    /** 0 when the command was sent, 1 when locating is not available here: Ableton Live, a host whose
        executable's path contains "LUNA" in any letter case, or no output.
    */
    int locate (double seconds, double offsetSeconds);

    /** True for the hosts that never get a locate. */
    static bool refusesLocate (const Host& host);

    /** The message for a time: hours with the 25-frames rate bits, minutes, seconds, frames (the fraction of
        the second x 25, truncated). A negative time is sent as 00:00:00:00.
    */
    static LocateBytes makeLocateBytes (double seconds);

    /** The seconds a host is sent: Logic counts its timeline from one hour. */
    static double hostSeconds (const Host& host, double seconds, double offsetSeconds);

    Host host;
    std::unique_ptr<MidiMessageOutput> midiOutput;
};

/** The one DawTransport of this module, shared by its open Mixvane editors; made with the module's
    virtual MIDI output "Velmora Mixvane" when the first editor opens, gone when the last one closes.
*/
std::shared_ptr<DawTransport> sharedDawTransport();
