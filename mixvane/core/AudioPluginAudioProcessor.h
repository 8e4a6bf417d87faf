#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "mixvane/core/MixvaneController.h"
#include "mixvane/core/PreviewPlayer.h"
#include "mixvane/core/SharedTrackTarget.h"
#include "mixvane/service/TrackTarget.h"
#include "mixvane/service/AccountSession.h"
#include "mixvane/service/SessionStore.h"
#include "mixvane/service/UpdateCheck.h"
#include "mixvane/service/Uploader.h"
#include "mixvane/service/VelmoraClient.h"
#include "platform/CredentialStore.h"
#include "platform/Environment.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/link/LanecastLinkMixSide.h"

/** The processor of Velmora Mixvane: owns every core object of one instance, hands the host's audio
    and transport to the capture engine and passes the audio through unchanged.
*/
class AudioPluginAudioProcessor final : public juce::AudioProcessor, private juce::Timer
{
public:
    /** Makes the editor for a processor; the plug-in module supplies it, so the core knows no views. */
    using EditorFactory = std::function<juce::AudioProcessorEditor*(AudioPluginAudioProcessor&)>;

    /** The plug-in passes the real system, its build's service and the user's credential store;
        tests pass their own.
    */
    AudioPluginAudioProcessor (const Environment& environment,
                               const ServiceSettings& serviceSettings,
                               CredentialStore& credentialStore,
                               EditorFactory editorFactory = {});
    ~AudioPluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Velmora Mixvane"; }
    void prepareToPlay (double sampleRate, int expectedBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void setNonRealtime (bool isNonRealtime) noexcept override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // A program without a name fails hosts' validation; the one program is named.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The host's bounce notifications (AAX only); a plain method here, driven by tests. */
    void setHostBouncing (bool isBouncing) noexcept;

    //==============================================================================
    // Members in construction order; the editor and its views reach them by reference.
    const Environment& environment;
    AccountSession session;
    SessionStore sessionStore;
    juce::ThreadPool pool { 2 };
    VelmoraClient client;
    CaptureEngine engine;
    PreviewPlayer preview;
    Uploader uploader;
    UpdateCheck updateCheck;
    LanecastLink::MixSide link;

    std::function<void()> onSessionEnded;
    std::atomic<int> editorWidth { 760 };
    std::atomic<int> editorHeight { 600 };
    std::atomic<bool> autoSend { false };

    /** The linked track, which the controller sends to; written only through setTarget and the state
        restore, so that the link key and the host's project follow.
    */
    SharedTrackTarget target;
    MixvaneController controller;

    /** Host, executable and plug-in format, for the export log's lines. */
    const juce::String& getHostDescription() const noexcept { return hostDescription; }

    //==============================================================================
    /** Message thread: links the track that versions go to and marks the host's project as changed. */
    void setTarget (const TrackTarget& newTarget);

    /** Any thread: a copy of the linked track. */
    TrackTarget getTarget() const;

    /** What a restored state leaves for the message thread, where the controller and the session live. */
    struct RestoredState
    {
        TrackTarget target;
        bool forApproval = false;
    };

    /** Message thread, posted by setStateInformation. */
    void applyRestoredState (const RestoredState& restored);

    /** Message thread, after each successful finalize: a track that the upload created becomes the
        linked track, unless the user has linked another one meanwhile.
    */
    void adoptCreatedTrack (const TrackTarget& uploadTarget, const juce::String& createdTrackId, const juce::String& newTrackTitle);

    /** Message thread: the service refused the session's refresh token, so the instance signs out. */
    void onSessionRejected();

private:
    void timerCallback() override;
    void endExportCaptureWhenFlagDrops (bool oldFlagValue, bool newFlagValue) noexcept;
    void stopNetworkJobs();

    void storeTarget (const TrackTarget& newTarget);
    void publishLinkKey();

    std::atomic<bool> nonRealtimeFlag { false }; // the host's flag, ours to exchange; JUCE's copy is only stored
    std::atomic<bool> hostBouncing { false };
    juce::String hostDescription;
    EditorFactory editorFactory;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioPluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
