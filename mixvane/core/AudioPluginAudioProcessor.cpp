#include "mixvane/core/AudioPluginAudioProcessor.h"

#include "velmora/BuildSettings.h"
#include "mixvane/core/HostDescription.h"
#include "mixvane/core/PluginState.h"
#include "shared/capture/CapturesFolder.h"
#include "shared/capture/HostTransport.h"

AudioPluginAudioProcessor::AudioPluginAudioProcessor (const Environment& environmentToUse,
                                                      const ServiceSettings& serviceSettings,
                                                      CredentialStore& credentialStore,
                                                      EditorFactory editorFactoryToUse)
    : PassThroughProcessor (engine, ExportEnd::runningCapture)
    , environment (environmentToUse)
    , sessionStore (credentialStore, serviceSettings.cloudProjectId)
    , client (session, pool, serviceSettings, sessionStore, environmentToUse.clock)
    , accountScope (session, client)
    , engine (10.0, environmentToUse)
    , uploader (client, pool, environmentToUse)
    , updateCheck (pool, serviceSettings, environmentToUse.clock, BuildSettings::pluginVersion)
    , link (environmentToUse)
    , controller (environmentToUse, engine, uploader, link, accountScope, autoSend, target)
    , editorFactory (std::move (editorFactoryToUse))
{
    startTimer (500);
    engine.alignStartsToSixteenths();

    // One limit for the writers of every plug-in module in the process, kept in the link file they share.
    engine.shareWriterLimit (LanecastLink::Shared::makeWriterLimit (LanecastLink::Shared::get (environment)));
    hostDescription = HostDescription::describe (environment.host, wrapperType);
    controller.hostDescription = hostDescription;
    controller.preview = &preview;

    client.onSessionRejected = [this] { onSessionRejected(); };

    uploader.onFinished = [this]
    {
        const auto& request = uploader.getRequest();
        adoptCreatedTrack (request.target, uploader.getTrackId(), request.newTrackTitle);
    };
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    masterReference.clear();
    stopTimer();
    stopNetworkJobs();

    // A save that a stalled destination holds past its bound goes on after the plug-in; the log says where.
    controller.logStemsSavesLeftRunning (stemsSaves.stopAll());
}

//==============================================================================
void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int expectedBlockSize)
{
    engine.prepare (sampleRate, getTotalNumInputChannels());
    preview.prepareToPlay (expectedBlockSize, sampleRate);
}

void AudioPluginAudioProcessor::releaseResources()
{
    preview.releaseResources();
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    const auto transport = HostTransport::read (getPlayHead());
    engine.process (buffer, transport.isPlaying, isExportBlock (transport.isPlaying), transport.timeSeconds,
                    transport.timeSamples, transport.ppq, transport.bpm);

    // The engine has seen the DAW's input; while the user listens, the preview replaces the output.
    if (preview.isPlaying())
        preview.renderNextBlock (buffer);
}

//==============================================================================
juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory (*this) : new juce::GenericAudioProcessorEditor (*this);
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    PluginState state;
    state.target = getTarget();
    state.editorWidth = editorWidth.load();
    state.editorHeight = editorHeight.load();
    state.autoSend = autoSend.load();

    {
        // The flag of a restore that the message thread has not applied yet, unless the editor has
        // linked another track since, which brings its own flag.
        const juce::ScopedLock scopedLock (restoreLock);
        const auto restoredFlagApplies = unappliedRestore.has_value() && unappliedRestore->target == state.target;
        state.forApproval = restoredFlagApplies ? unappliedRestore->forApproval : controller.forApproval.load();
    }

    state.server = client.getSettings().cloudProjectId;
    state.writeTo (destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = PluginState::readFrom (data, sizeInBytes);

    if (! state.has_value())
        return;

    // A state saved against another deployment names a track that this one cannot reach.
    if (state->server == client.getSettings().cloudProjectId)
        storeTarget (state->target);

    editorWidth.exchange (state->editorWidth);
    editorHeight.exchange (state->editorHeight);
    autoSend.exchange (state->autoSend);

    RestoredState restored;
    restored.target = getTarget();
    restored.forApproval = state->forApproval;

    {
        const juce::ScopedLock scopedLock (restoreLock);
        restored.restoreNumber = ++restoreCount;
        unappliedRestore = restored;
    }

    const juce::WeakReference<AudioPluginAudioProcessor> processor (this);
    juce::MessageManager::callAsync (
        [processor, restored]
        {
            if (processor != nullptr)
                processor->applyRestoredState (restored);
        });
}

void AudioPluginAudioProcessor::applyRestoredState (const RestoredState& restored)
{
    // The host may restore on any thread, but the link handle belongs to this one.
    publishLinkKey();

    {
        // The approval flag belongs to the restored track; an editor that linked another one meanwhile
        // has set its own. Applied and forgotten in one step, so that a save on another thread sees one.
        const juce::ScopedLock scopedLock (restoreLock);

        if (getTarget() == restored.target)
            controller.forApproval = restored.forApproval;

        if (unappliedRestore.has_value() && unappliedRestore->restoreNumber == restored.restoreNumber)
            unappliedRestore.reset();
    }

    // So that automatic sending works in a reopened project without the editor ever opening.
    if (autoSend.load() && restored.target.isLinked() && ! session.isSignedIn())
        if (auto stored = sessionStore.loadSession())
            accountScope.begin (*stored);
}

void AudioPluginAudioProcessor::setTarget (const TrackTarget& newTarget)
{
    storeTarget (newTarget);
    publishLinkKey();
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

// Restoring stores through here alone: the project it comes from has not changed.
void AudioPluginAudioProcessor::storeTarget (const TrackTarget& newTarget)
{
    target.set (newTarget);
}

void AudioPluginAudioProcessor::publishLinkKey()
{
    link.setLinkedTrackKey (getTarget().getLinkKey());
}

TrackTarget AudioPluginAudioProcessor::getTarget() const
{
    return target.get();
}

void AudioPluginAudioProcessor::adoptCreatedTrack (const TrackTarget& uploadTarget, const juce::String& createdTrackId,
                                                   const juce::String& newTrackTitle)
{
    if (uploadTarget.trackId.isNotEmpty() || createdTrackId.isEmpty())
        return;

    const auto current = getTarget();
    const auto stillAsksForANewTrack =
        current.isLinked() && current.trackId.isEmpty() && current.trackTitle.isNotEmpty();
    const auto sameTrack = current.projectId == uploadTarget.projectId && current.trackTitle == uploadTarget.trackTitle;

    if (! (stillAsksForANewTrack && sameTrack))
        return;

    auto created = uploadTarget;
    created.trackId = createdTrackId;

    if (newTrackTitle.isNotEmpty())
        created.trackTitle = newTrackTitle;

    setTarget (created);
}

void AudioPluginAudioProcessor::onSessionRejected()
{
    accountScope.end();
    sessionStore.clearSession();

    if (onSessionEnded != nullptr)
        onSessionEnded();
}

//==============================================================================
void AudioPluginAudioProcessor::timerCallback()
{
    link.heartbeat();

    // Not at construction: hosts build instances only to scan them or to load a project, and those
    // should not read the captures folder.
    if (! oldCapturesCleaned)
    {
        oldCapturesCleaned = true;
        CapturesFolder::cleanOldCaptures (environment);
    }
}

void AudioPluginAudioProcessor::stopNetworkJobs()
{
    // Jobs use members that die before the pool. Every job ends its exchange within a fraction of a
    // second of being asked, so the wait is short; it is bounded all the same, since the host's message
    // thread waits with it.
    [[maybe_unused]] const auto allStopped = pool.removeAllJobs (true, 5000);
    jassert (allStopped);
}
