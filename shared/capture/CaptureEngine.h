#pragma once

#include "platform/Environment.h"
#include "shared/capture/BlockPeaks.h"
#include "shared/capture/BusyWriterLimit.h"
#include "shared/capture/CaptureFifo.h"
#include "shared/capture/CaptureResult.h"
#include "shared/capture/CaptureTimeline.h"
#include "shared/capture/ExportContinuation.h"
#include "shared/capture/ExportDetection.h"
#include "shared/capture/RenderSpeedDetector.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

/** Records what a plug-in instance receives from the host into a 24-bit WAV file, and recognises
    exports (an offline render, or a render at least twice as fast as real time) by itself.

    The audio thread calls process() once per block; it meters, detects exports, runs the capture state
    machine, builds the host timeline and pushes the block into a lock-free FIFO. Its private writer thread
    drains that FIFO into the file and publishes the finished capture's Result.
*/
class CaptureEngine final
{
public:
    enum State
    {
        idle = 0,
        armed = 1,
        capturing = 2,
        stopping = 3,
        finished = 4,
        failed = 5
    };

    /** The record of the last finished (or failed) capture. Copy it with getResult(). */
    using Result = CaptureResult;

    CaptureEngine (double fifoSeconds, const Environment& environment);
    ~CaptureEngine();

    /** From prepareToPlay; never concurrent with process(). Ends a running capture first, and starts the
        writer thread the first time.
    */
    void prepare (double sampleRate, int channels);

    /** Audio thread, once per block. timeSamples is INT64_MIN, ppq NaN and bpm 0 when the host gave none. */
    void process (const juce::AudioBuffer<float>& buffer, bool isPlaying, bool offline, double timeSeconds,
                  juce::int64 timeSamples, double ppq, double bpm) noexcept;

    /** The same, with the block's peaks already measured by the caller (BlockPeaks::measure of its channels). */
    void process (const juce::AudioBuffer<float>& buffer, const BlockPeaks& peaks, bool isPlaying, bool offline,
                  double timeSeconds, juce::int64 timeSamples, double ppq, double bpm) noexcept;

    /** Any thread: ends a capture or cancels an arming; leaves a tentative capture alone. */
    void requestStop();

    /** Message thread: records from the next block that plays or is offline. */
    void arm();

    /** Message thread: cancels an arming; false when the engine was not armed. */
    bool disarm();

    /** Message thread, before the first prepare(): the writer takes its turns from this limit, which the
        other plug-in modules of the process share, instead of the module's own. Null keeps the module's.
    */
    void shareWriterLimit (std::shared_ptr<BusyWriterLimit> limit);

    /** The limit the writer takes its turns from. */
    BusyWriterLimit& getWriterLimit() const noexcept;

    /** Message thread: lets export detection start captures by itself. */
    void setAutoArm (bool shouldAutoArm);

    /** Message thread: leaves the finished or failed state, optionally deleting the capture's file. */
    void acknowledgeResult (bool deleteFile);

    /** Message thread: the file for the next capture; empty makes a dated name in the captures folder. */
    void setTargetFile (const juce::File& file);

    Result getResult() const;

    /** Whether export detection may start a capture by itself (set by setAutoArm). */
    bool isAutoArmed() const noexcept { return autoArm.load(); }

    /** Message thread: the input's peak on one meter channel (0 left, 1 right) since the last call. */
    float takeInputPeak (int channel) noexcept
    {
        return (channel == 0 ? inputPeakLeft : inputPeakRight).exchange (0.0f);
    }

    /** The rate of the running or last capture's format; 0 before prepare. */
    double getSampleRate() const noexcept { return sampleRate.load(); }

    /** Shortens a finished bounce by frames from its start. */
    bool trimStart (juce::int64 frames);

    /** Message thread, before the first capture: files start on the sixteenth note before the host's first
        position, when it is close enough.
    */
    void alignStartsToSixteenths() noexcept { startAlignment.store (true); }

    // Any thread

    /** The State; a capture that export detection has only guessed at is capturing and isTentative(). */
    int getState() const noexcept { return state.load(); }

    /** Whether the running capture is a guess of export detection, neither confirmed nor discarded yet. */
    bool isTentative() const noexcept { return tentative.load(); }

    /** Whether the running or last capture comes from an offline render or one at export speed. */
    bool isCaptureOffline() const noexcept { return captureOffline.load(); }

    /** Whether export detection, not arm(), started the running or last capture. */
    bool wasStartedByExport() const noexcept { return startedByExport.load(); }

    /** Frames of the running or last capture that went into the FIFO. */
    juce::int64 getSamplesPushed() const noexcept { return samplesPushed.load(); }

    /** The millisecond counter when the running capture's last block left the audio thread, or it began. */
    juce::uint32 getLastCallbackMs() const noexcept { return lastCallbackMs.load(); }

    /** True while the audio thread waits for FIFO room inside the host's call: the host is still rendering,
        however old the last block's stamp is. Cleared only after the block has been stamped afresh.
    */
    bool isWaitingForRoom() const noexcept { return waitingForRoom.load(); }

    /** The number of the running or last capture; its Result carries the same. 0 before the first. */
    int getCaptureNumber() const noexcept { return captureCounter.load(); }

    /** The last capture whose export the host went on with after the capture had ended. */
    ExportContinuation::Seen getExportContinuation() const noexcept { return exportContinuation.get(); }

    /** The offline passes, render-speed verdicts and export-like blocks the engine has seen. */
    const ExportDetection& getExportDetection() const noexcept { return exportDetection; }

private:
    class Writer;
    friend struct CaptureEngineProbe; // tests set the state that views show, without running a capture

    // Audio thread
    bool isRestingBlock (bool isPlaying, bool offline) const noexcept;
    void publishPeaks (const BlockPeaks& peaks, int used) noexcept;
    bool processBlock (const juce::AudioBuffer<float>& buffer, int used, BlockPeaks* peaksToMeasure, bool isPlaying,
                       bool offline, double timeSeconds, juce::int64 timeSamples, double ppq, double hostBpm) noexcept;
    bool startCapture (int loadedState, bool byOfflineFlag, bool isTentative, bool offline, double timeSeconds,
                       double hostBpm, juce::uint32 blockMs) noexcept;
    bool pushToFifo (const juce::AudioBuffer<float>& buffer, int used, bool wait, BlockPeaks* peaksToMeasure) noexcept;
    void stopFromAudioThread() noexcept;
    void noteExportGoingOn (juce::uint32 blockMs) noexcept;
    int discardTentativeCapture (int loadedState) noexcept;
    void resetFifoUnlessWriterBusy() noexcept;
    void wakeWriter() noexcept;

    void resizeFifo (double newSampleRate, int newChannels);

    /** Writer thread, while no capture runs: applies a format that prepare() had to leave to it. */
    void applyPendingFormat();

    const Environment& environment;
    const double fifoSeconds;

    std::atomic<int> state { idle };
    std::atomic<bool> tentative { false };
    std::atomic<bool> captureOffline { false };
    std::atomic<bool> startedByExport { false };
    std::atomic<bool> byRenderSpeed { false };
    std::atomic<bool> startAlignment { false };
    std::atomic<juce::int64> samplesPushed { 0 };
    std::atomic<juce::uint32> lastCallbackMs { 0 };
    std::atomic<bool> waitingForRoom { false };
    std::atomic<float> inputPeakLeft { 0.0f };
    std::atomic<float> inputPeakRight { 0.0f };

    std::atomic<bool> droppedAudio { false };
    std::atomic<juce::int64> droppedFrames { 0 };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> channels { 0 };
    std::atomic<bool> alignmentDone { false };
    std::atomic<int> captureCounter { 0 };
    std::atomic<bool> autoArm { false };
    std::atomic<int> offlinePassesAtStart { 0 };
    std::atomic<bool> tentativeAllowed { false };
    std::atomic<double> renderSpeed { 0.0 };

    ExportDetection exportDetection;
    ExportContinuation exportContinuation;

    // Set by the audio thread while a captured block goes into the FIFO, so a stop waits for it.
    std::atomic<bool> blockInFlight { false };
    std::atomic<bool> stoppedFromOutside { false };

    // Set by the writer while it touches the FIFO, so the audio thread never resets it underneath.
    std::atomic<bool> writerActive { false };

    // A format that prepare() could not apply while the writer still finished a capture.
    juce::CriticalSection formatLock;
    std::atomic<bool> formatPending { false };
    double pendingSampleRate = 0.0;
    int pendingChannels = 0;

    juce::CriticalSection targetLock;
    juce::File targetFile;

    CaptureFifo fifo;
    CaptureTimeline timeline;

    // Last: its thread ends before anything it reads goes.
    std::unique_ptr<Writer> writer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureEngine)
};
