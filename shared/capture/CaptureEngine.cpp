#include "shared/capture/CaptureEngine.h"

#include "shared/capture/CaptureEngineWriter.h"

#include <optional>

namespace
{
    constexpr double minimumTentativeFifoSeconds = 3.0;
    constexpr int prepareWaitAttempts = 200;
    constexpr int prepareWaitMs = 10;
} // namespace

CaptureEngine::CaptureEngine (double fifoSecondsToUse, const Environment& environmentToUse)
    : environment (environmentToUse)
    , fifoSeconds (fifoSecondsToUse)
    , writer (std::make_unique<Writer> (*this))
{
}

CaptureEngine::~CaptureEngine()
{
    writer.reset(); // ends the writer thread while the FIFO it reads is still there
}

void CaptureEngine::prepare (double newSampleRate, int requestedChannels)
{
    writer->startOnce();

    if (auto loaded = state.load(); loaded == capturing)
    {
        if (tentative.load())
        {
            if (state.compare_exchange_strong (loaded, idle))
                tentative.store (false);
        }
        else
        {
            state.compare_exchange_strong (loaded, stopping);
        }
    }

    for (int attempt = 0; attempt < prepareWaitAttempts && (state.load() == stopping || writerActive.load()); ++attempt)
        juce::Thread::sleep (prepareWaitMs);

    const auto newChannels = juce::jlimit (1, 2, requestedChannels);
    const juce::ScopedLock lock (formatLock);

    // A writer that still finishes the last capture keeps reading the FIFO: it applies the new
    // format itself once it is done, and the audio thread records nothing until then.
    if (formatPending.load() || state.load() == stopping || writerActive.load())
    {
        pendingSampleRate = newSampleRate;
        pendingChannels = newChannels;
        formatPending.store (true);
        wakeWriter();
        return;
    }

    resizeFifo (newSampleRate, newChannels);
}

void CaptureEngine::resizeFifo (double newSampleRate, int newChannels)
{
    fifo.resize (newSampleRate, fifoSeconds, newChannels);
    sampleRate.store (newSampleRate);
    channels.store (newChannels);
    tentativeAllowed.store (fifo.getTotalSize() >= (int) (newSampleRate * minimumTentativeFifoSeconds));
}

void CaptureEngine::applyPendingFormat()
{
    const juce::ScopedLock lock (formatLock);

    if (! formatPending.load())
        return;

    resizeFifo (pendingSampleRate, pendingChannels);
    formatPending.store (false);
}

void CaptureEngine::wakeWriter() noexcept
{
    writer->wake();
}

void CaptureEngine::process (const juce::AudioBuffer<float>& buffer, bool isPlaying, bool offline, double timeSeconds,
                             juce::int64 timeSamples, double ppq, double hostBpm) noexcept
{
    const auto used = juce::jmin (channels.load (std::memory_order_relaxed), buffer.getNumChannels());

    if (used <= 0 || buffer.getNumSamples() <= 0)
        return;

    // A recorded block is measured while it is copied into the FIFO; any other block on its own.
    BlockPeaks peaks;

    if (isRestingBlock (isPlaying, offline) ||
        ! processBlock (buffer, used, &peaks, isPlaying, offline, timeSeconds, timeSamples, ppq, hostBpm))
        peaks = BlockPeaks::measure (buffer, used);

    publishPeaks (peaks, used);
}

void CaptureEngine::process (const juce::AudioBuffer<float>& buffer, const BlockPeaks& peaks, bool isPlaying,
                             bool offline, double timeSeconds, juce::int64 timeSamples, double ppq,
                             double hostBpm) noexcept
{
    const auto used = juce::jmin (channels.load (std::memory_order_relaxed), buffer.getNumChannels());

    if (used <= 0 || buffer.getNumSamples() <= 0)
        return;

    publishPeaks (peaks, used);

    if (! isRestingBlock (isPlaying, offline))
        processBlock (buffer, used, nullptr, isPlaying, offline, timeSeconds, timeSamples, ppq, hostBpm);
}

bool CaptureEngine::isRestingBlock (bool isPlaying, bool offline) const noexcept
{
    // A stopped transport, online as before, with nothing being recorded: no state can change, so the
    // block only feeds the meters.
    const auto loaded = state.load (std::memory_order_relaxed);
    return exportDetection.isResting (isPlaying, offline) && loaded != capturing && loaded != stopping;
}

void CaptureEngine::publishPeaks (const BlockPeaks& peaks, int used) noexcept
{
    BlockPeaks::raise (inputPeakLeft, peaks.left);
    BlockPeaks::raise (inputPeakRight, used > 1 ? peaks.right : peaks.left);
}

bool CaptureEngine::processBlock (const juce::AudioBuffer<float>& buffer, int used, BlockPeaks* peaksToMeasure,
                                  bool isPlaying, bool offline, double timeSeconds, juce::int64 timeSamples, double ppq,
                                  double hostBpm) noexcept
{
    const auto frames = buffer.getNumSamples();

    if (formatPending.load (std::memory_order_acquire))
        return false;

    auto loadedState = state.load();

    // Any state but idle reads the clock once per online block: the moment where tests hold the audio
    // thread between loading the state and changing it.
    const auto block = exportDetection.observe (isPlaying, offline, frames, sampleRate.load (std::memory_order_relaxed),
                                                loadedState != idle, environment.clock);
    const auto& step = block.step;
    const auto detectorState = block.speedState;
    const auto exportSpeed = block.isExportSpeed();

    if (step.verdictReached && loadedState == capturing)
        renderSpeed.store (step.speed);

    // One read of the millisecond counter serves every stamp of this block.
    std::optional<juce::uint32> blockMs;
    const auto millisecondCounter = [&]
    {
        if (! blockMs.has_value())
            blockMs = environment.clock.getMillisecondCounter();

        return *blockMs;
    };

    if (offline || exportSpeed)
        exportDetection.stampExportLike (millisecondCounter());

    // The same export going on after its capture ended: a new pass raises the flag again instead.
    if (offline && ! block.offlineEdge && loadedState != capturing && loadedState != armed &&
        timeline.continuesAt (timeSamples))
        noteExportGoingOn (millisecondCounter());

    if (loadedState == idle && ! autoArm.load (std::memory_order_relaxed))
        return false; // the common case of an instance that records nothing

    if (loadedState == capturing && tentative.load())
    {
        if (exportSpeed && autoArm.load())
        {
            startedByExport.store (true);
            byRenderSpeed.store (true);
            captureOffline.store (true);
            offlinePassesAtStart.store (exportDetection.getOfflinePasses());
            tentative.store (false);
            wakeWriter();
        }
        else if (! (detectorState == RenderSpeedDetector::measuring && autoArm.load()))
        {
            loadedState = discardTentativeCapture (loadedState);
        }
    }

    auto isCapturing = loadedState == capturing;

    if (loadedState == idle && autoArm.load())
    {
        if (block.offlineEdge)
            isCapturing = startCapture (loadedState, true, false, offline, timeSeconds, hostBpm, millisecondCounter());
        else if (step.restarted && detectorState == RenderSpeedDetector::measuring && tentativeAllowed.load())
            isCapturing = startCapture (loadedState, false, true, offline, timeSeconds, hostBpm, millisecondCounter());
    }
    else if (loadedState == armed && (isPlaying || offline))
    {
        isCapturing = startCapture (loadedState, false, false, offline, timeSeconds, hostBpm, millisecondCounter());
    }

    if (! isCapturing)
        return false;

    const auto exportStartedThisCapture =
        startedByExport.load (std::memory_order_relaxed) && ! byRenderSpeed.load (std::memory_order_relaxed);

    if ((! isPlaying && ! offline) || (exportStartedThisCapture && ! offline))
    {
        stopFromAudioThread();
        return false;
    }

    // Raised before the state is read again: a writer that sees the stop after this waits for the block;
    // a stop that came first is seen here, and the block stays out of the finished file.
    blockInFlight.store (true);

    if (state.load() != capturing)
    {
        blockInFlight.store (false, std::memory_order_release);
        return false;
    }

    if (exportSpeed && ! captureOffline.load (std::memory_order_relaxed))
        captureOffline.store (true);

    timeline.addBlock (timeSamples, timeSeconds, ppq, hostBpm, frames, samplesPushed.load (std::memory_order_relaxed),
                       sampleRate.load (std::memory_order_relaxed));

    const auto wait = ! tentative.load (std::memory_order_relaxed) &&
                      (offline || byRenderSpeed.load (std::memory_order_relaxed) || exportSpeed);
    const auto measured = pushToFifo (buffer, used, wait, peaksToMeasure);
    blockInFlight.store (false, std::memory_order_release);

    // A wait for room took time of its own: the block is stamped as it leaves, before the wait is over
    // for whoever judges a stopped host by the stamp.
    const auto waited = waitingForRoom.load (std::memory_order_relaxed);

    if (waited)
        blockMs.reset();

    lastCallbackMs.store (millisecondCounter(), std::memory_order_release);

    if (waited)
        waitingForRoom.store (false, std::memory_order_release);

    return measured;
}

int CaptureEngine::discardTentativeCapture (int loadedState) noexcept
{
    auto expected = loadedState;

    // A failed exchange means arm() took the capture over: it cleared tentative itself.
    if (! state.compare_exchange_strong (expected, idle))
        return expected;

    tentative.store (false);
    samplesPushed.store (0);
    fifo.forgetUnpublished();
    resetFifoUnlessWriterBusy();
    return idle;
}

void CaptureEngine::resetFifoUnlessWriterBusy() noexcept
{
    // The writer raises writerActive before it checks the state; seeing it lowered after the state
    // changed means the writer cannot be reading the FIFO now.
    if (! writerActive.load())
        fifo.reset();
}

bool CaptureEngine::startCapture (int loadedState, bool byOfflineFlag, bool isTentative, bool offline,
                                  double timeSeconds, double hostBpm, juce::uint32 blockMs) noexcept
{
    // Only a writer that lost a race with arm() can still be busy here; the next block starts instead.
    if (writerActive.load())
        return false;

    startedByExport.store (byOfflineFlag);
    byRenderSpeed.store (false);
    tentative.store (isTentative);
    renderSpeed.store (0.0);
    offlinePassesAtStart.store (exportDetection.getOfflinePasses());
    fifo.reset();
    samplesPushed.store (0);
    droppedAudio.store (false);
    droppedFrames.store (0, std::memory_order_relaxed);
    captureOffline.store (offline);
    timeline.start (timeSeconds, hostBpm);
    alignmentDone.store (false);
    stoppedFromOutside.store (false);
    ++captureCounter;

    // Whoever sees the capture running judges a stopped host by this: never by the last block of the
    // capture before, which may have ended long ago.
    lastCallbackMs.store (blockMs, std::memory_order_release);

    auto expected = loadedState;

    if (state.compare_exchange_strong (expected, capturing))
    {
        wakeWriter(); // the file is opened while the first second of audio arrives
        return true;
    }

    // arm() or requestStop() changed the state first; no capture of ours exists.
    --captureCounter;
    tentative.store (false);
    return false;
}

bool CaptureEngine::pushToFifo (const juce::AudioBuffer<float>& buffer, int used, bool wait,
                                BlockPeaks* peaksToMeasure) noexcept
{
    const auto frames = buffer.getNumSamples();

    // The writer drains only what it has been shown: when the block does not fit beside the frames held
    // back, publish them and wake the writer.
    if (! fifo.hasRoomFor (frames))
    {
        fifo.publish();
        wakeWriter();

        // During an export, slowing the host's render down is better than losing audio; a block larger
        // than the whole FIFO would only stall the render.
        if (wait && frames < fifo.getTotalSize())
        {
            waitingForRoom.store (true);
            fifo.waitForRoom (frames);
        }
    }

    float magnitudes[2] = {};

    if (! fifo.write (buffer, used, peaksToMeasure != nullptr ? magnitudes : nullptr))
    {
        droppedFrames.store (droppedFrames.load (std::memory_order_relaxed) + frames, std::memory_order_relaxed);
        droppedAudio.store (true);
        return false;
    }

    samplesPushed.store (samplesPushed.load (std::memory_order_relaxed) + frames, std::memory_order_release);

    if (fifo.publishFullBatch() && fifo.getNumReady() >= fifo.getWriterWakeFrames())
        wakeWriter();

    fifo.prefetchNextPlace();

    if (peaksToMeasure == nullptr)
        return false;

    *peaksToMeasure = { magnitudes[0], used > 1 ? magnitudes[1] : magnitudes[0] };
    return true;
}

void CaptureEngine::stopFromAudioThread() noexcept
{
    // The writer must see every frame before it sees the stop. The flag keeps a writer that a stop from
    // another thread already sent on its way from publishing the same frames as well.
    blockInFlight.store (true);

    if (state.load() == capturing)
    {
        fifo.publish();
        auto expected = (int) capturing;

        if (state.compare_exchange_strong (expected, stopping))
            wakeWriter();
    }

    blockInFlight.store (false, std::memory_order_release);
}

void CaptureEngine::noteExportGoingOn (juce::uint32 blockMs) noexcept
{
    const auto captureNumber = captureCounter.load (std::memory_order_relaxed);

    if (captureNumber != 0 && ! exportContinuation.hasSeen (captureNumber))
        exportContinuation.note (captureNumber, blockMs, lastCallbackMs.load (std::memory_order_relaxed));
}

void CaptureEngine::requestStop()
{
    if (tentative.load())
        return;

    auto expected = (int) capturing;
    stoppedFromOutside.store (true);

    if (state.compare_exchange_strong (expected, stopping))
    {
        wakeWriter();
        return;
    }

    disarm();
}

bool CaptureEngine::disarm()
{
    auto expected = (int) armed;
    return state.compare_exchange_strong (expected, idle);
}

void CaptureEngine::arm()
{
    auto loaded = state.load();
    const auto overTentative = loaded == capturing && tentative.load();

    if (! (loaded == idle || loaded == finished || loaded == failed || overTentative))
        return;

    // A lost exchange leaves the flags alone: they then describe a capture the audio thread has just
    // started, and relabelling it would keep an export from ending with the host's render.
    if (! state.compare_exchange_strong (loaded, armed))
        return;

    // Cleared after the state left capturing, so the writer never takes the discarded capture for a
    // confirmed one; and the host's render ending before the transport starts must not cancel this
    // arming. The start of the armed capture sets the other flags itself, so writing them here could
    // only relabel that capture if it began in between.
    tentative.store (false);
    startedByExport.store (false);
    wakeWriter();
}

void CaptureEngine::shareWriterLimit (std::shared_ptr<BusyWriterLimit> limit)
{
    writer->shareLimit (std::move (limit));
}

BusyWriterLimit& CaptureEngine::getWriterLimit() const noexcept
{
    return writer->getLimit();
}

void CaptureEngine::setAutoArm (bool shouldAutoArm)
{
    if (autoArm.exchange (shouldAutoArm) != shouldAutoArm)
        wakeWriter();
}

void CaptureEngine::acknowledgeResult (bool deleteFile)
{
    auto loaded = state.load();

    if (loaded != finished && loaded != failed)
        return;

    if (deleteFile)
        getResult().file.deleteFile();

    state.compare_exchange_strong (loaded, idle);
}

void CaptureEngine::setTargetFile (const juce::File& file)
{
    const juce::ScopedLock lock (targetLock);
    targetFile = file;
}

CaptureEngine::Result CaptureEngine::getResult() const
{
    return writer->getResult();
}

bool CaptureEngine::trimStart (juce::int64 frames)
{
    return writer->trimStart (frames);
}
