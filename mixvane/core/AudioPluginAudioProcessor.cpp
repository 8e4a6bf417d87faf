#include "mixvane/core/AudioPluginAudioProcessor.h"

#include "mixvane/core/BuildSettings.h"
#include "mixvane/core/HostDescription.h"

namespace
{
    struct Transport
    {
        bool isPlaying = false;
        double timeSeconds = -1.0;
        juce::int64 timeSamples = std::numeric_limits<juce::int64>::min();
        double ppq = std::numeric_limits<double>::quiet_NaN();
        double bpm = 0.0;
    };

    // Every field the host leaves out keeps the value that means "not given".
    Transport readTransport (juce::AudioPlayHead* playHead)
    {
        Transport transport;

        if (playHead == nullptr)
            return transport;

        if (const auto position = playHead->getPosition())
        {
            transport.isPlaying = position->getIsPlaying();
            transport.timeSeconds = position->getTimeInSeconds().orFallback (transport.timeSeconds);
            transport.timeSamples = position->getTimeInSamples().orFallback (transport.timeSamples);
            transport.ppq = position->getPpqPosition().orFallback (transport.ppq);
            transport.bpm = position->getBpm().orFallback (transport.bpm);
        }

        return transport;
    }
} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor (const Environment& environmentToUse,
                                                      const ServiceSettings& serviceSettings,
                                                      CredentialStore& credentialStore,
                                                      EditorFactory editorFactoryToUse)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , environment (environmentToUse)
    , sessionStore (credentialStore, serviceSettings.cloudProjectId)
    , client (session, pool, serviceSettings, sessionStore, environmentToUse.clock)
    , engine (10.0, environmentToUse)
    , updateCheck (pool, serviceSettings, environmentToUse.clock, BuildSettings::pluginVersion)
    , link (environmentToUse)
    , editorFactory (std::move (editorFactoryToUse))
{
    startTimer (500);
    CaptureEngine::cleanOldCaptures (environment);
    engine.startAlignment.exchange (true);
    hostDescription = HostDescription::describe (environment.host, wrapperType);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    masterReference.clear();
    stopTimer();
    stopNetworkJobs();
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

    const auto transport = readTransport (getPlayHead());
    const auto offline = isNonRealtime() || (hostBouncing.load() && transport.isPlaying);

    engine.process (buffer, transport.isPlaying, offline, transport.timeSeconds, transport.timeSamples, transport.ppq, transport.bpm);

    // The engine has seen the DAW's input; while the user listens, the preview replaces the output.
    if (preview.isPlaying())
        preview.renderNextBlock (buffer);
}

//==============================================================================
void AudioPluginAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    AudioProcessor::setNonRealtime (isNonRealtime);
    endExportCaptureWhenFlagDrops (isNonRealtime);
}

void AudioPluginAudioProcessor::setHostBouncing (bool isBouncing) noexcept
{
    hostBouncing.exchange (isBouncing);
    endExportCaptureWhenFlagDrops (isBouncing);
}

void AudioPluginAudioProcessor::endExportCaptureWhenFlagDrops (bool newFlagValue) noexcept
{
    // Only a capture that export detection started ends with the host's render; the user's Arm does not.
    if (! newFlagValue && engine.startedByExport.load() && engine.state.load() == CaptureEngine::capturing)
        engine.requestStop();
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo()) && layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory (*this) : new juce::GenericAudioProcessorEditor (*this);
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void AudioPluginAudioProcessor::setStateInformation (const void*, int)
{
}

//==============================================================================
void AudioPluginAudioProcessor::timerCallback()
{
    link.heartbeat();
}

void AudioPluginAudioProcessor::stopNetworkJobs()
{
    // Jobs use members that die before the pool. Every job gives up promptly when asked, so waiting
    // past the usual five seconds is safer than killing a thread inside a transfer.
    if (! pool.removeAllJobs (true, 5000))
        pool.removeAllJobs (true, -1);
}
