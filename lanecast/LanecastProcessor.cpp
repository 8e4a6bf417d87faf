/*
 * Passes the track's audio through while a 100 ms message-thread timer keeps the link slot, lets
 * the stem capture follow the mix side's take, publishes the stem's identity and applies requests
 * from the primary. The audio thread measures each block's peaks once, raises the meter atomics
 * and the link's peaks, and hands the block and the host transport to the capture engine. A
 * critical section guards the track name, the custom name and the colour against host callbacks,
 * the editor and the timer. changeCounter is bumped after each change an editor must show, and
 * saved state holds only the custom name and the include flag.
 */
#include "lanecast/LanecastProcessor.h"

#include "lanecast/LanecastEditor.h"
#include "shared/capture/HostTransport.h"
#include "shared/readers/OutsideText.h"
#include "shared/readers/StateXmlReader.h"

namespace
{
    constexpr int tickMs = 100;
    const juce::Identifier stateType ("VelmoraLanecast");
    const juce::Identifier customStemNameProperty ("customStemName");
    const juce::Identifier includedProperty ("included");

    // The host is told that the state changed without a parameter change, so it marks the project
    // as modified and saves the new state.
    void tellHostStateChanged (juce::AudioProcessor& processor)
    {
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    }
} // namespace

LanecastProcessor::LanecastProcessor (const Environment& environmentToUse)
    : PassThroughProcessor (engine, ExportEnd::anyExportCapture)
    , link (environmentToUse)
    , engine (3.0, environmentToUse)
    , environment (environmentToUse)
    , stemCapture (*this, environmentToUse)
{
    // One limit for the writers of every plug-in module in the process, kept in the link file they share.
    engine.shareWriterLimit (LanecastLink::Shared::makeWriterLimit (LanecastLink::Shared::get (environment)));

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
    // The engine is sized from the input channel count that the host configured.
    engine.prepare (sampleRate, getTotalNumInputChannels());
}

void LanecastProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto frames = buffer.getNumSamples();

    // An empty block is neither metered nor given to the engine.
    if (buffer.getNumChannels() == 0 || frames == 0)
        return;

    // Measured once for the meters, the link and the engine.
    const auto peaks = BlockPeaks::measure (buffer, buffer.getNumChannels());

    // raise keeps the largest value until the editor exchanges it with 0, so peaks from blocks
    // between two frames are not lost.
    BlockPeaks::raise (meterPeakLeft, peaks.left);
    BlockPeaks::raise (meterPeakRight, peaks.right);
    link.raisePeaks (peaks.left, peaks.right);

    const auto transport = HostTransport::read (getPlayHead());
    // The export check is given whether the host is playing, so the engine can tell an offline
    // render from normal playback.
    engine.process (buffer, peaks, transport.isPlaying, isExportBlock (transport.isPlaying), transport.timeSeconds,
                    transport.timeSamples, transport.ppq, transport.bpm);
}

//==============================================================================
juce::AudioProcessorEditor* LanecastProcessor::createEditor()
{
    return new LanecastEditor (*this);
}

//==============================================================================
void LanecastProcessor::updateTrackProperties (const TrackProperties& properties)
{
    {
        // Name and colour are written together under the lock. The counter is raised after the
        // lock is released, so an editor that sees the new count also reads the new values.
        const juce::ScopedLock scopedLock (lock);
        trackName = properties.name;
        colour = properties.colour.getARGB();
    }

    ++changeCounter;
}

juce::String LanecastProcessor::getStemName() const
{
    const juce::ScopedLock scopedLock (lock);

    // Fallback order: the custom name, then the host's track name, then "Stem".
    if (customStemName.isNotEmpty())
        return customStemName;

    return trackName.isNotEmpty() ? trackName : juce::String ("Stem");
}

void LanecastProcessor::setCustomStemName (const juce::String& name)
{
    {
        const juce::ScopedLock scopedLock (lock);
        const auto trimmed = name.trim();
        // A trimmed name equal to the track name is kept as no custom name. With track "Bass",
        // typing " Bass " clears the custom name, so the stem follows later track renames.
        customStemName = trimmed == trackName ? juce::String() : trimmed;
    }

    // The host is told after the lock is released, so no host callback runs while the lock is
    // held.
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

    // The properties go through a ValueTree into XML, then into the binary form that JUCE's
    // copyXmlToBinary writes.
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void LanecastProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The reader is built once and names the type and the two properties it accepts.
    static const StateXmlReader reader (stateType.toString(),
                                        { customStemNameProperty.toString(), includedProperty.toString() });
    const auto xml = reader.read (data, sizeInBytes);

    // Unreadable data, or a tree of another type, returns early and leaves the current name and
    // flag unchanged.
    if (xml == nullptr)
        return;

    const auto state = juce::ValueTree::fromXml (*xml);

    if (! state.hasType (stateType))
        return;

    {
        const juce::ScopedLock scopedLock (lock);
        // A restored name is bounded to one line's length before it is stored.
        customStemName =
            OutsideText::bounded (state.getProperty (customStemNameProperty).toString(), OutsideText::lineCharacters);
    }

    // A state with no include property restores as included.
    included.exchange ((bool) state.getProperty (includedProperty, true));
    // The counter is raised so that an open editor shows the restored name and flag on its next
    // frame.
    ++changeCounter;
}

//==============================================================================
void LanecastProcessor::timerCallback()
{
    // Order matters here: the slot is claimed or refreshed before the capture update reads it, and
    // the identity is published after the capture has updated.
    link.claimOrRefreshSlot();
    stemCapture.update();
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

    // The counter is raised once if either request was applied, so an open editor refreshes.
    if (requests.include.has_value() || requests.rename.has_value())
        ++changeCounter;
}

// A capture started on suspicion and not yet confirmed counts as nothing.
int LanecastProcessor::getEffectiveState() const noexcept
{
    const auto state = engine.getState();
    // A tentative capture reports as idle, and every other state passes through unchanged.
    return state == CaptureEngine::capturing && engine.isTentative() ? (int) CaptureEngine::idle : state;
}
