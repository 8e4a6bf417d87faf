#pragma once

#include "shared/capture/CaptureEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** What both plug-ins' processors share: stereo audio that passes through unchanged, no MIDI, one named
    program, and the host's two export flags, whose drop from set to clear ends an export capture.
*/
class PassThroughProcessor : public juce::AudioProcessor
{
public:
    /** Which capture a dropped export flag ends. */
    enum class ExportEnd
    {
        runningCapture,  // only a capture that is recording
        anyExportCapture // also one still starting, as a per-track capture that follows the mix side's take
    };

    /** The engine belongs to the derived processor; it is only used once construction is over. */
    PassThroughProcessor (CaptureEngine& engine, ExportEnd exportEnd);

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // A program without a name fails hosts' validation; the one program is named.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void setNonRealtime (bool isNonRealtime) noexcept override;

    /** The host's bounce notifications (AAX only); a plain method here, driven by tests. */
    void setHostBouncing (bool isBouncing) noexcept;

protected:
    /** Audio thread: whether this block is rendered for an export, by the offline flag or a bounce that plays. */
    bool isExportBlock (bool isPlaying) const noexcept;

private:
    void endExportCaptureWhenFlagDrops (bool oldFlagValue, bool newFlagValue) noexcept;

    CaptureEngine& captureEngine;
    const ExportEnd exportEnd;
    std::atomic<bool> nonRealtimeFlag { false }; // the host's flag, ours to exchange; JUCE's copy is only stored
    std::atomic<bool> hostBouncing { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PassThroughProcessor)
};
