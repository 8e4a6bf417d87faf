#include "mixvane/core/PreviewPlayer.h"

#include "shared/capture/CaptureWavFormat.h"

PreviewPlayer::PreviewPlayer() = default;

PreviewPlayer::~PreviewPlayer()
{
    playing = false;

    // Detaching the source first removes the read-ahead client, so the thread has nothing left to finish.
    transport.setSource (nullptr);
    readAheadThread.stopThread (threadStopTimeoutMilliseconds);
}

void PreviewPlayer::load (const juce::File& file)
{
    unload();

    // Like the thread, the formats wait for the first preview.
    if (formatManager.getNumKnownFormats() == 0)
        formatManager.registerBasicFormats();

    // Only a capture as the engine writes it: the transport sizes its buffers by the file's rate.
    auto reader = CaptureWavFormat::openCapture (formatManager, file);

    if (reader == nullptr)
        return;

    const auto sampleRate = reader->sampleRate;
    const auto numChannels = (int) reader->numChannels;

    previewChannels = numChannels;
    loadedFile = file;
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    // Started by the first preview, not at construction, so that an instance a host only scans starts no
    // thread. It must run before the source is attached: a prepared transport waits for it to fill.
    if (! readAheadThread.isThreadRunning())
        readAheadThread.startThread();

    transport.setSource (readerSource.get(), readAheadSamples, &readAheadThread, sampleRate, numChannels);
}

void PreviewPlayer::play()
{
    // Without a source there is nothing to rewind; the transport's own check would dereference it.
    if (! hasSource() || transport.hasStreamFinished())
        transport.setPosition (0.0);

    transport.start();
    playing = true;
}

void PreviewPlayer::stop()
{
    // The transport keeps running unpulled, which is what lets the next play continue from here.
    playing = false;
}

void PreviewPlayer::unload()
{
    playing = false;
    transport.setSource (nullptr);
    readerSource.reset();
    previewChannels = 0;
    loadedFile = juce::File();
}

bool PreviewPlayer::changeFile (const juce::File& file, const std::function<bool()>& change)
{
    if (file == juce::File() || loadedFile != file)
        return change();

    unload();
    const auto changed = change();
    load (file);
    return changed;
}

bool PreviewPlayer::hasFinished() const
{
    return hasSource() && transport.hasStreamFinished();
}

void PreviewPlayer::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    transport.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void PreviewPlayer::releaseResources()
{
    transport.releaseResources();
}

bool PreviewPlayer::renderNextBlock (juce::AudioBuffer<float>& buffer)
{
    if (! playing.load())
        return false;

    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));

    // The transport fills only the preview's own channels; a mono bounce would otherwise leave the
    // input audible on the other side.
    if (previewChannels.load() == 1)
        for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, buffer, 0, 0, buffer.getNumSamples());

    return true;
}
