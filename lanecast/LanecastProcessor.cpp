#include "lanecast/LanecastProcessor.h"

#include "lanecast/LanecastEditor.h"
#include "shared/capture/HostTransport.h"
#include "shared/capture/PassThroughBuses.h"

namespace
{
    constexpr int tickMs = 100;
    const juce::Identifier stateType ("VelmoraLanecast");
    const juce::Identifier customStemNameProperty ("customStemName");
    const juce::Identifier includedProperty ("included");

    void raisePeak (std::atomic<float>& peak, float value) noexcept
    {
        auto current = peak.load();

        while (value > current && ! peak.compare_exchange_weak (current, value))
        {
        }
    }

    void tellHostStateChanged (juce::AudioProcessor& processor)
    {
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    }
} // namespace

LanecastProcessor::LanecastProcessor (const Environment& environmentToUse)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , link (environmentToUse)
    , engine (3.0, environmentToUse)
    , environment (environmentToUse)
{
    // The slot is claimed on the first tick, so that a processor built only to be inspected takes none.
    startTimer (tickMs);
}

LanecastProcessor::~LanecastProcessor()
{
    stopTimer();
}

//==============================================================================
void LanecastProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate, getTotalNumInputChannels());
}

void LanecastProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto frames = buffer.getNumSamples();

    if (buffer.getNumChannels() == 0 || frames == 0)
        return;

    // Measured once for the meters, the link and the engine.
    const auto peaks = BlockPeaks::measure (buffer, buffer.getNumChannels());

    raisePeak (meterPeakLeft, peaks.left);
    raisePeak (meterPeakRight, peaks.right);
    link.raisePeaks (peaks.left, peaks.right);

    const auto transport = HostTransport::read (getPlayHead());
    const auto offline = nonRealtimeFlag.load() || (hostBouncing.load() && transport.isPlaying);

    engine.process (buffer, peaks, transport.isPlaying, offline, transport.timeSeconds, transport.timeSamples,
                    transport.ppq, transport.bpm);
}

//==============================================================================
// The VST3 wrapper repeats the flag with every block: only its change from set to clear ends a capture,
// or an export recognised by its render speed would be stopped by the next real-time block.
// Exchanged rather than read and then written: the host's set-up call and the audio thread may set the
// flag at once, and each drop from set to clear must be seen by exactly one of them.
void LanecastProcessor::setNonRealtime (bool shouldBeNonRealtime) noexcept
{
    AudioProcessor::setNonRealtime (shouldBeNonRealtime);
    endExportCaptureWhenFlagDrops (nonRealtimeFlag.exchange (shouldBeNonRealtime), shouldBeNonRealtime);
}

void LanecastProcessor::setHostBouncing (bool isBouncing) noexcept
{
    endExportCaptureWhenFlagDrops (hostBouncing.exchange (isBouncing), isBouncing);
}

void LanecastProcessor::endExportCaptureWhenFlagDrops (bool oldFlagValue, bool newFlagValue) noexcept
{
    // Only a capture that export detection started ends with the host's render; a manual take does not.
    if (oldFlagValue && ! newFlagValue && engine.startedByExport.load())
        engine.requestStop();
}

bool LanecastProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return PassThroughBuses::isSupported (layouts);
}

juce::AudioProcessorEditor* LanecastProcessor::createEditor()
{
    return new LanecastEditor (*this);
}

//==============================================================================
void LanecastProcessor::updateTrackProperties (const TrackProperties& properties)
{
    {
        const juce::ScopedLock scopedLock (lock);
        trackName = properties.name;
        colour = properties.colour.getARGB();
    }

    ++changeCounter;
}

juce::String LanecastProcessor::getStemName() const
{
    const juce::ScopedLock scopedLock (lock);

    if (customStemName.isNotEmpty())
        return customStemName;

    return trackName.isNotEmpty() ? trackName : juce::String ("Stem");
}

void LanecastProcessor::setCustomStemName (const juce::String& name)
{
    {
        const juce::ScopedLock scopedLock (lock);
        const auto trimmed = name.trim();
        customStemName = trimmed == trackName ? juce::String() : trimmed;
    }

    tellHostStateChanged (*this);
}

juce::String LanecastProcessor::getCustomStemName() const
{
    const juce::ScopedLock scopedLock (lock);
    return customStemName;
}

juce::String LanecastProcessor::getTrackName() const
{
    const juce::ScopedLock scopedLock (lock);
    return trackName;
}

juce::uint32 LanecastProcessor::getColour() const
{
    const juce::ScopedLock scopedLock (lock);
    return colour;
}

//==============================================================================
void LanecastProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state (stateType);
    state.setProperty (customStemNameProperty, getCustomStemName(), nullptr);
    state.setProperty (includedProperty, included.load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void LanecastProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto state = juce::ValueTree::fromXml (*xml);

    if (! state.hasType (stateType))
        return;

    {
        const juce::ScopedLock scopedLock (lock);
        customStemName = state.getProperty (customStemNameProperty).toString();
    }

    included.exchange ((bool) state.getProperty (includedProperty, true));
    ++changeCounter;
}

//==============================================================================
void LanecastProcessor::timerCallback()
{
    link.claimOrRefreshSlot();
    updateCaptureFromLink();
    publishIdentity();
    applyRequests();
}

void LanecastProcessor::publishIdentity()
{
    LanecastLink::TrackSide::Identity identity;
    identity.included = included.load();
    identity.colour = getColour();
    identity.stemName = getStemName();
    identity.trackName = getTrackName();

    link.setIdentity (identity);
}

// What the primary asked of this stem reaches the slot with the next tick's publication.
void LanecastProcessor::applyRequests()
{
    const auto requests = link.takeRequests();

    if (requests.include.has_value())
    {
        included.exchange (*requests.include);
        tellHostStateChanged (*this);
    }

    if (requests.rename.has_value())
        setCustomStemName (*requests.rename);

    if (requests.include.has_value() || requests.rename.has_value())
        ++changeCounter;
}
