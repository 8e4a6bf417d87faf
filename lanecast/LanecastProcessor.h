#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "lanecast/StemCapture.h"
#include "platform/Environment.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/capture/PassThroughProcessor.h"
#include "shared/link/LanecastLinkTrackSide.h"

/** The processor of Velmora Lanecast: passes its track's audio through unchanged, meters it, and records
    the track's stem into the take folder whenever the primary Mixvane instance of the process records a
    take or an export, reporting it back through its stem slot of the link file.
*/
class LanecastProcessor final : public PassThroughProcessor, private juce::Timer
{
public:
    explicit LanecastProcessor (const Environment& environment);
    ~LanecastProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Velmora Lanecast"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;

    /** Every 100 ms on the message thread: keeps the slot, follows the mix side's take, publishes the stem and
        adopts requests. Public so that tests can drive it tick by tick.
    */
    void timerCallback() override;

    //==============================================================================
    /** The user's stem name, else the host's track name, else "Stem". */
    juce::String getStemName() const;

    /** Trims the name; one equal to the track name is kept as no custom name, so it follows renames. */
    void setCustomStemName (const juce::String& name);

    juce::String getCustomStemName() const;
    juce::String getTrackName() const;

    /** The host's track colour as ARGB; 0 when the host gives none. */
    juce::uint32 getColour() const;

    /** Raised when the names, the colour or the include flag change in a way an editor must show. */
    std::atomic<int> changeCounter { 0 };

    /** Largest magnitudes since the editor last took them (by exchanging them with 0). */
    std::atomic<float> meterPeakLeft { 0.0f };
    std::atomic<float> meterPeakRight { 0.0f };

    LanecastLink::TrackSide link;
    CaptureEngine engine;

    /** Whether the stem goes with bounces. */
    std::atomic<bool> included { true };

    /** The engine's state, with a capture started on suspicion and not yet confirmed counted as idle. */
    int getEffectiveState() const noexcept;

private:
    void publishIdentity();
    void applyRequests();

    const Environment& environment;
    StemCapture stemCapture;

    juce::CriticalSection lock;
    juce::String trackName;
    juce::String customStemName;
    juce::uint32 colour = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanecastProcessor)
};
