#pragma once

#include "platform/Environment.h"
#include "shared/capture/BlockPeaks.h"
#include "shared/capture/BusyWriterLimit.h"
#include "shared/capture/CaptureFifo.h"
#include "shared/capture/CaptureTimeline.h"
#include "shared/capture/RenderSpeedDetector.h"
#include "shared/capture/TimelinePoint.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <vector>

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
    struct Result
    {
        juce::File file;
        int captureNumber = 0;
        int offlinePassesAtStart = 0;
        double seconds = 0.0;
        float peak = 0.0f;
        double sampleRate = 0.0;
        int channels = 0;
        int bitsPerSample = 24;
        bool offline = false;
        juce::int64 samples = 0;
        double startTime = -1.0;
        juce::int64 timelineStartSamples = std::numeric_limits<juce::int64>::min();
        bool droppedAudio = false;
        juce::int64 droppedSamples = 0; // frames of the dropped blocks
        juce::String error;
        std::vector<TimelinePoint> timeline;
        std::vector<double> timelinePpq;
        double bpm = 0.0;
        bool timelineComplete = true;
        juce::int64 startTrimmed = 0;
        juce::int64 blocks = 0;
        juce::int64 blocksWithoutPosition = 0;
        juce::String detectedBy;
        double renderSpeed = 0.0;

        /** The capture metadata JSON object; defined with the metadata code. */
        juce::var toJson() const;
    };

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

    // Read from outside (controller, panels, per-track processor); the processor also exchanges
    // startAlignment, and callers may store idle into state while it is finished or failed.
    std::atomic<int> state { idle };
    std::atomic<bool> captureOffline { false };
    std::atomic<juce::int64> samplesPushed { 0 };
    std::atomic<juce::uint32> lastCallbackMs { 0 };
    std::atomic<bool> startAlignment { false };
    std::atomic<bool> startedByExport { false };
    std::atomic<int> offlinePasses { 0 };
    std::atomic<int> offlineEdges { 0 };
    std::atomic<juce::uint32> lastExportLikeMs { 0 };
    std::atomic<bool> tentative { false };
    std::atomic<bool> byRenderSpeed { false };
    std::atomic<int> verdictCount { 0 };
    std::atomic<bool> lastVerdictExport { false };
    std::atomic<double> lastSpeed { 0.0 };
    std::atomic<float> inputPeakLeft { 0.0f };
    std::atomic<float> inputPeakRight { 0.0f };

    /** Set while the audio thread waits for FIFO room inside the host's call: the host is still rendering,
        however old the last block's stamp is. Cleared only after the block has been stamped afresh.
    */
    std::atomic<bool> waitingForRoom { false };

private:
    class Writer;

    // Audio thread
    bool isRestingBlock (bool isPlaying, bool offline) const noexcept;
    void publishPeaks (const BlockPeaks& peaks, int used) noexcept;
    bool processBlock (const juce::AudioBuffer<float>& buffer, int used, BlockPeaks* peaksToMeasure, bool isPlaying,
                       bool offline, double timeSeconds, juce::int64 timeSamples, double ppq, double hostBpm) noexcept;
    void publishVerdict (const RenderSpeedDetector::Step& step, bool isExport, bool whileCapturing) noexcept;
    bool startCapture (int loadedState, bool byOfflineFlag, bool isTentative, bool offline, double timeSeconds,
                       double hostBpm, juce::uint32 blockMs) noexcept;
    bool pushToFifo (const juce::AudioBuffer<float>& buffer, int used, bool wait, BlockPeaks* peaksToMeasure) noexcept;
    void stopFromAudioThread() noexcept;
    int discardTentativeCapture (int loadedState) noexcept;
    void resetFifoUnlessWriterBusy() noexcept;
    void wakeWriter() noexcept;

    void resizeFifo (double newSampleRate, int newChannels);

    /** Writer thread, while no capture runs: applies a format that prepare() had to leave to it. */
    void applyPendingFormat();

    const Environment& environment;
    const double fifoSeconds;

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

    // Audio thread only
    bool lastOffline = false;
    RenderSpeedDetector detector;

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
