#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>

/** Plays a captured bounce in place of the processor's input, read ahead from disk on its own thread,
    which the first load starts.

    load, play, stop and unload belong to the message thread; renderNextBlock belongs to the audio thread.
*/
class PreviewPlayer
{
public:
    PreviewPlayer();
    ~PreviewPlayer();

    /** Replaces whatever was loaded. A file that cannot be read loads nothing and later plays silence. */
    void load (const juce::File& file);

    /** Plays from where the preview paused, or from the start once it has reached its end. */
    void play();

    /** Pauses: the processor passes its input through again, and the next play continues from here. */
    void stop();

    /** Stops playing and releases the file, so that it can be deleted. */
    void unload();

    /** Runs change() with the reader of the file released when it is the loaded one, then loads the file
        again, paused at its start: the preview never reads a file while it is being rewritten. Returns
        what change() returned.
    */
    bool changeFile (const juce::File& file, const std::function<bool()>& change);

    bool isPlaying() const noexcept { return playing.load(); }

    /** The file loaded; empty when nothing is. */
    const juce::File& getLoadedFile() const noexcept { return loadedFile; }

    /** True once the loaded preview has played to its end. */
    bool hasFinished() const;

    /** From the processor's prepareToPlay and releaseResources. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate);
    void releaseResources();

    /** Audio thread: while playing, fills the whole buffer with the preview and returns true;
        otherwise leaves the buffer untouched and returns false.
    */
    bool renderNextBlock (juce::AudioBuffer<float>& buffer);

    static constexpr int readAheadSamples = 48000;
    static constexpr int threadStopTimeoutMilliseconds = 2000;

private:
    bool hasSource() const noexcept { return readerSource != nullptr; }

    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readAheadThread { "Velmora preview" };
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioTransportSource transport;
    std::atomic<bool> playing { false };
    std::atomic<int> previewChannels { 0 };
    juce::File loadedFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewPlayer)
};
