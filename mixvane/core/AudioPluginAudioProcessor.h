#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

#include "mixvane/core/MixvaneController.h"
#include "mixvane/stems/StemsSaveThreads.h"
#include "mixvane/core/PreviewPlayer.h"
#include "mixvane/core/SharedTrackTarget.h"
#include "mixvane/service/TrackTarget.h"
#include "mixvane/service/AccountSession.h"
#include "mixvane/service/NetworkPool.h"
#include "mixvane/service/SessionStore.h"
#include "mixvane/service/UpdateCheck.h"
#include "mixvane/service/Uploader.h"
#include "mixvane/service/AccountScope.h"
#include "mixvane/service/VelmoraClient.h"
#include "platform/CredentialStore.h"
#include "platform/Environment.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/capture/PassThroughProcessor.h"
#include "shared/link/LanecastLinkMixSide.h"

/** The processor of Velmora Mixvane: owns every core object of one instance, hands the host's audio
    and transport to the capture engine and passes the audio through unchanged.
*/
class AudioPluginAudioProcessor final : public PassThroughProcessor, private juce::Timer
{
public:
    /** Makes the editor for a processor; the plug-in module supplies it, so the core knows no views. */
    using EditorFactory = std::function<juce::AudioProcessorEditor*(AudioPluginAudioProcessor&)>;

    /** The plug-in passes the real system, its build's service and the user's credential store;
        tests pass their own.
    */
    AudioPluginAudioProcessor (const Environment& environment, const ServiceSettings& serviceSettings,
                               CredentialStore& credentialStore, EditorFactory editorFactory = {});
    ~AudioPluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Velmora Mixvane"; }
    void prepareToPlay (double sampleRate, int expectedBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Members in construction order; the editor and its views reach them by reference.
    const Environment& environment;
    AccountSession session;
    SessionStore sessionStore;
    NetworkPool pool;
    VelmoraClient client;
    AccountScope accountScope;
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

    /** The capture panel's stems saves; the processor's end waits for each until its bound. */
    StemsSaveThreads stemsSaves;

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
        juce::uint32 restoreNumber = 0;
    };

    /** Message thread, posted by setStateInformation. */
    void applyRestoredState (const RestoredState& restored);

    /** Message thread, after each successful finalize: a track that the upload created becomes the
        linked track, unless the user has linked another one meanwhile.
    */
    void adoptCreatedTrack (const TrackTarget& uploadTarget, const juce::String& createdTrackId,
                            const juce::String& newTrackTitle);

    /** Message thread: the service refused the session's refresh token, so the instance signs out. */
    void onSessionRejected();

private:
    void timerCallback() override;
    void stopNetworkJobs();

    void storeTarget (const TrackTarget& newTarget);
    void publishLinkKey();

    /** The newest restore until the message thread has applied it: a host that saves straight after
        restoring (as on saving a session) saves what it restored, not the values from before.
    */
    std::optional<RestoredState> unappliedRestore;
    juce::uint32 restoreCount = 0;
    juce::CriticalSection restoreLock;

    juce::String hostDescription;
    EditorFactory editorFactory;
    bool oldCapturesCleaned = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioPluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
