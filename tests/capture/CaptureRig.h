#pragma once

#include "shared/capture/CaptureEngine.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestEnvironment.h"

#include <cmath>
#include <functional>
#include <optional>

/** Position of the host's transport for one block; defaults mean "the host gave nothing". */
struct HostPosition
{
    bool playing = true;
    bool offline = false;
    juce::int64 samples = std::numeric_limits<juce::int64>::min();
    double ppq = std::numeric_limits<double>::quiet_NaN();
    double bpm = 0.0;
    double seconds = -1.0;
};

/** A clock that runs one action the next time the audio thread reads the detector's clock: the moment
    between process() loading the state and changing it. Likewise for the writer's wall-clock read, and
    for the millisecond counter, which only the audio thread reads to stamp a block.
*/
class InterruptingClock final : public Clock
{
public:
    explicit InterruptingClock (const FakeClock& baseToUse)
        : base (baseToUse)
    {
    }

    juce::uint32 getMillisecondCounter() const noexcept override
    {
        if (auto action = std::exchange (counterInterruption, nullptr))
            action();

        return base.getMillisecondCounter();
    }

    // Only the writer reads the wall clock, to name a new file: a way to hold it in the middle of its work.
    juce::int64 currentTimeMillis() const noexcept override
    {
        if (auto action = std::exchange (wallClockInterruption, nullptr))
            action();

        return base.currentTimeMillis();
    }

    double getMillisecondCounterHiRes() const noexcept override
    {
        if (auto action = std::exchange (interruption, nullptr))
            action();

        ++highResolutionReads;
        return base.getMillisecondCounterHiRes();
    }

    mutable std::function<void()> interruption;
    mutable std::function<void()> wallClockInterruption;
    mutable std::function<void()> counterInterruption; // the audio thread's millisecond stamp of a block
    mutable int highResolutionReads = 0;

private:
    const FakeClock& base;
};

/** Folders of a system that names no local application data folder. */
class FoldersWithoutData final : public Folders
{
public:
    explicit FoldersWithoutData (const juce::File& rootToUse)
        : root (rootToUse)
    {
    }

    juce::File getLocalApplicationDataFolder() const override { return {}; }
    juce::File getLinkFolder() const override { return root.getChildFile ("link"); }
    juce::File getDocumentsFolder() const override { return root.getChildFile ("documents"); }

private:
    juce::File root;
};

/** One engine in an isolated environment, fed like a host feeds it, with a known signal. */
class CaptureRig
{
public:
    struct Options
    {
        double fifoSeconds = 10.0;
        double sampleRate = 48000.0;
        int channels = 2;
        int inputChannels = 2;
        bool noDataFolder = false;
    };

    CaptureRig()
        : CaptureRig (Options())
    {
    }

    explicit CaptureRig (const Options& optionsToUse)
        : options (optionsToUse)
        , environment { clock, options.noDataFolder ? static_cast<const Folders&> (foldersWithoutData) : test.folders,
                        test.host }
        , engine (options.fifoSeconds, environment)
    {
        engine.prepare (options.sampleRate, options.channels);
    }

    /** The value of input channel at an absolute frame of everything fed so far. */
    static float signalAt (int channel, juce::int64 frame)
    {
        const auto value = (float) std::sin ((double) frame * 0.0123 + channel * 1.7) * 0.8f;
        return channel == 0 ? value : -0.5f * value;
    }

    /** Feeds one block of the known signal, moving the fake clock forward first. */
    void feed (int frames, const HostPosition& position = {}, double advanceMs = 0.0)
    {
        juce::AudioBuffer<float> buffer (options.inputChannels, frames);

        for (int channel = 0; channel < options.inputChannels; ++channel)
            for (int frame = 0; frame < frames; ++frame)
                buffer.setSample (channel, frame, signalAt (channel, framesFed + frame));

        test.clock.advance (advanceMs);
        engine.process (buffer, position.playing, position.offline, position.seconds, position.samples, position.ppq,
                        position.bpm);
        framesFed += frames;
    }

    void feedMany (int blocks, int frames, const HostPosition& position = {}, double advanceMs = 0.0)
    {
        for (int block = 0; block < blocks; ++block)
            feed (frames, position, advanceMs);
    }

    /** Ends an armed or offline capture the way a host does: a block with the transport stopped. */
    void stopTransport() { feed (64, HostPosition { .playing = false }); }

    bool waitForState (int wanted, int timeoutMs = 5000)
    {
        return MessagePump::runUntil ([&] { return engine.getState() == wanted; }, timeoutMs);
    }

    juce::File getCapturesFolder() const { return environment.folders.getCapturesFolder(); }

    juce::Array<juce::File> findWavFiles() const
    {
        return test.temporaryFolder.getFolder().findChildFiles (juce::File::findFiles, true, "*.wav");
    }

    Options options;
    TestEnvironment test;
    InterruptingClock clock { test.clock };
    FoldersWithoutData foldersWithoutData { test.temporaryFolder.getFolder() };
    Environment environment;
    CaptureEngine engine;
    juce::int64 framesFed = 0;
};

/** A WAV file read back whole. */
struct ReadWav
{
    explicit ReadWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;

        if (auto reader = std::unique_ptr<juce::AudioFormatReader> (
                wav.createReaderFor (file.createInputStream().release(), true)))
        {
            sampleRate = reader->sampleRate;
            bitsPerSample = (int) reader->bitsPerSample;
            audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
            valid = true;
        }
    }

    bool valid = false;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    juce::AudioBuffer<float> audio;
};

/** One step of a 24-bit sample. */
constexpr float lsb24 = 1.0f / 8388608.0f;
