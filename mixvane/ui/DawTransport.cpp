/*
 * Builds and sends a playhead-move MIDI command for the host the module runs in. Host::current
 * captures the host type and executable path. locate checks refusesLocate and the output, shifts
 * the time with hostSeconds, packs it with makeLocateBytes and sends it at once.
 * sharedDawTransport hands every caller the same instance while any caller holds it.
 */
#include "mixvane/ui/DawTransport.h"

#include "platform/Environment.h"
#include "platform/VirtualMidiOutput.h"

DawTransport::Host DawTransport::Host::current (const HostIdentity& identity)
{
    return { juce::PluginHostType(), identity.getHostExecutablePath() };
}

bool DawTransport::refusesLocate (const Host& host)
{
    return host.type.isAbletonLive() || host.executablePath.containsIgnoreCase ("LUNA");
}

double DawTransport::hostSeconds (const Host& host, double seconds, double offsetSeconds)
{
    return seconds + offsetSeconds + (host.type.isLogic() ? 3600.0 : 0.0);
}

DawTransport::LocateBytes DawTransport::makeLocateBytes (double seconds)
{
    // A time of 3725.5 s gives hours 1, minutes 62 - 60 = 2, seconds 5 and frames 12 (0.5 x 25 =
    // 12.5, truncated).
    const auto time = std::max (seconds, 0.0);
    const auto whole = (juce::int64) time;
    const auto hours = whole / 3600;
    const auto minutes = whole / 60 - hours * 60;
    const auto secs = whole % 60;
    const auto frames = (juce::int64) ((time - (double) whole) * 25.0);

    // MMC LOCATE, TARGET sub-command, to all devices; 0x20 in the hours byte says 25 frames per second.
    return { 0xf0,
             0x7f,
             0x7f,
             0x06,
             0x44,
             0x06,
             0x01,
             (juce::uint8) (hours | 0x20),
             (juce::uint8) minutes,
             (juce::uint8) secs,
             (juce::uint8) frames,
             0x00,
             0xf7 };
}

int DawTransport::locate (double seconds, double offsetSeconds)
{
    if (refusesLocate (host) || midiOutput == nullptr)
        return unavailable;

    const auto bytes = makeLocateBytes (hostSeconds (host, seconds, offsetSeconds));
    midiOutput->sendMessageNow (juce::MidiMessage (bytes.data(), (int) bytes.size()));
    return sent;
}

std::shared_ptr<DawTransport> sharedDawTransport()
{
    static juce::SpinLock lock;
    static std::weak_ptr<DawTransport> living;

    // The lock makes callers arriving together share one instance. The weak pointer lets that
    // instance die with its last holder, and a later call then builds a new one.
    const juce::SpinLock::ScopedLockType scope (lock);

    if (auto transport = living.lock())
        return transport;

    auto transport = std::make_shared<DawTransport>();
    transport->host = DawTransport::Host::current (Environment::system().host);
    transport->midiOutput = VirtualMidiOutput::open ("Velmora Mixvane");
    living = transport;
    return transport;
}
