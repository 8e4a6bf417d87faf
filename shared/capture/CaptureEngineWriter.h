#pragma once

#include "platform/FileWriteBehind.h"
#include "platform/WakeSignal.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/capture/Wav24Writer.h"

/** The capture engine's writer thread: drains the FIFO into the WAV file while a capture runs, and publishes
    the finished capture's Result. Private to the engine, whose capture state it follows.
*/
class CaptureEngine::Writer final : private juce::Thread
{
public:
    explicit Writer (CaptureEngine& owner);
    ~Writer() override;

    /** From prepare(): starts the thread the first time. */
    void startOnce();

    /** Any thread, the audio thread included: something to write, or a capture changed its state. */
    void wake() noexcept { wakeSignal.signal(); }

    /** Message thread, before the first prepare(): see CaptureEngine::shareWriterLimit. */
    void shareLimit (std::shared_ptr<BusyWriterLimit> limit);

    BusyWriterLimit& getLimit() const noexcept { return *busyWriters; }

    Result getResult() const;

    /** Shortens the finished capture's file and record by frames from its start. */
    bool trimStart (juce::int64 frames);

    static constexpr int chunkFrames = 16384;

private:
    void run() override;

    bool claimCapture (int expectedState, int captureNumber);
    bool isCurrentCapture (int captureNumber) const;
    bool openWriter();
    bool alignStart();
    bool drainFifo (int maximumFrames = std::numeric_limits<int>::max());
    bool publishHeldBackFrames();
    int getPollIntervalMs();
    int getMinimumWriteFrames() const noexcept;
    bool writeToFile (const float* const* channelData, int frames);
    bool drainBlockInFlight();
    bool writeFifoRegion (int start, int frames);
    void finish (const juce::String& error);
    void discardWriter();

    CaptureEngine& engine;

    WakeSignal wakeSignal;
    juce::WaitableEvent exited { true };
    std::shared_ptr<BusyWriterLimit> sharedLimit;
    BusyWriterLimit* busyWriters = &BusyWriterLimit::forCaptureWriters();

    // Writer thread only
    std::unique_ptr<Wav24Writer> writer;
    FileWriteBehind writeBehind;
    juce::File currentFile;
    int writerCaptureNumber = 0;
    juce::int64 startOffset = 0;
    juce::int64 skippedFrames = 0;
    float peak = 0.0f;
    juce::int64 samplesWritten = 0;
    juce::int64 framesTaken = 0; // read from the FIFO (written or skipped) in this capture
    juce::int64 pushedAtLastLook = 0;

    // Guards result; trimStart holds it while it rewrites the finished file.
    juce::CriticalSection resultLock;
    Result result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Writer)
};
