#include "shared/capture/CaptureEngine.h"

#include "shared/capture/HostPositions.h"

#include <cmath>
#include <optional>
#include <utility>

namespace
{
    constexpr auto noPosition = HostPositions::unknown;
    constexpr double minimumTentativeFifoSeconds = 3.0;
    constexpr int fifoWaitAttempts = 2000; // each of at most 1 ms
    constexpr int prepareWaitAttempts = 200;
    constexpr int prepareWaitMs = 10;
    constexpr int stopTimeoutMs = 4000;
    constexpr int exitPollAttempts = 100000;
    constexpr juce::int64 minimumPpqCorrection = 2;
    constexpr juce::int64 maximumPpqCorrection = 2048;

    // The writer looks at the FIFO by itself while a capture runs, often enough during a fast render that
    // it rarely lets half of it fill; only then does the audio thread pay for waking it.
    constexpr int writerWakeDivisor = 2;

    // The audio thread publishes its frames to the writer in batches of this many (at most an eighth of
    // the FIFO): the FIFO's shared index, which the writer reads on another core, then changes a few
    // times per FIFO instead of with every block.
    constexpr int publishBatchFrames = 4096;
    constexpr int publishBatchDivisor = 8;

    // Floats in one cache line: where each FIFO channel begins.
    constexpr int fifoLineFloats = 64 / (int) sizeof (float);

    // How far ahead the audio thread asks for its next place in the FIFO, in blocks.
    constexpr int prefetchBlocksAhead = 2;

    bool isWithinOneSample (juce::int64 position, juce::int64 expected) noexcept
    {
        return (juce::uint64) position - (juce::uint64) expected + 1u <= 2u;
    }

    // The host's PPQ position, in samples, minus its sample position: some hosts report a sample position
    // that lags the musical one by their latency. Only a small, plausible difference is taken.
    juce::int64 findPpqCorrection (juce::int64 timeSamples, double ppq, double bpm, double sampleRate) noexcept
    {
        const auto rate = (juce::int64) sampleRate;

        if (! std::isfinite (ppq) || ! (bpm > 0.0) || ! (sampleRate > 0.0) || std::abs (timeSamples) >= rate)
            return 0;

        const auto ppqSamples = ppq * 60.0 / bpm * sampleRate;

        if (! (std::abs (ppqSamples) < 1.0e15))
            return 0;

        const auto correction = std::llround (ppqSamples) - timeSamples;
        const auto size = std::abs (correction);
        return size >= minimumPpqCorrection && size <= maximumPpqCorrection ? correction : 0;
    }
} // namespace

CaptureEngine::CaptureEngine (double fifoSecondsToUse, const Environment& environmentToUse)
    : juce::Thread ("Velmora capture writer")
    , environment (environmentToUse)
    , fifoSeconds (fifoSecondsToUse)
{
    // No other thread sees the engine yet; an ordered store would cost a locked instruction per entry.
    for (auto& ppq : timelinePpq)
        ppq.store (std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
}

CaptureEngine::~CaptureEngine()
{
    signalThreadShouldExit();
    wakeWriter();

    // JUCE's stopThread looks for the end of the thread only every 2 ms: wait for it here instead, so
    // that a host closing many instances is not held up.
    if (isThreadRunning() && writerExited.wait (stopTimeoutMs))
        for (int attempt = 0; attempt < exitPollAttempts && isThreadRunning(); ++attempt)
            juce::Thread::yield();

    stopThread (stopTimeoutMs);
}

void CaptureEngine::prepare (double newSampleRate, int requestedChannels)
{
    // The writer starts with the first audio format: an instance that a host only builds to inspect
    // (a plug-in scan, a project being loaded) never starts a thread.
    if (! isThreadRunning() && ! threadShouldExit())
        startThread();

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
    const auto size =
        (int) juce::jlimit (1.0, (double) std::numeric_limits<int>::max() / 4.0, newSampleRate * fifoSeconds);

    // Each channel starts on a cache line and spans whole lines: the block copies into the FIFO then never
    // split a store across two lines.
    const auto stride = (size + fifoLineFloats - 1) / fifoLineFloats * fifoLineFloats;

    if (size != fifo.getTotalSize() || newChannels != fifoStorageChannels)
    {
        const auto floats = (size_t) newChannels * (size_t) stride + fifoLineFloats;
        fifoStorage.malloc (floats);
        fifoStorageChannels = newChannels;

        // Touch every page now, so the audio thread never takes a page fault on its first pass.
        juce::FloatVectorOperations::clear (fifoStorage.get(), (int) floats);

        auto* const firstChannel = juce::snapPointerToAlignment (fifoStorage.get(), fifoLineFloats * sizeof (float));
        fifoChannels.fill (nullptr);

        for (int channel = 0; channel < newChannels; ++channel)
            fifoChannels[(size_t) channel] = firstChannel + (size_t) channel * (size_t) stride;

        fifo.setTotalSize (size);
        writerWakeFrames.store (juce::jmax (1, size / writerWakeDivisor));
        publishFrames.store (juce::jlimit (1, publishBatchFrames, size / publishBatchDivisor));
    }

    sampleRate.store (newSampleRate);
    channels.store (newChannels);
    tentativeAllowed.store (size >= (int) (newSampleRate * minimumTentativeFifoSeconds));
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
    return ! isPlaying && ! offline && ! lastOffline && detector.isResting() && loaded != capturing &&
           loaded != stopping;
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

    const auto offlineEdge = offline && ! lastOffline;
    lastOffline = offline;

    if (offlineEdge)
    {
        ++offlinePasses;
        ++offlineEdges;
    }

    // The detector times only a playing, online transport, so an idle engine reads the clock only then: a
    // stopped track pays for no clock read, nor does an offline render. The other states keep one read per
    // online block, the moment where tests hold the audio thread between loading the state and changing it.
    const auto timed = RenderSpeedDetector::isTimed (isPlaying, offline) || (loadedState != idle && ! offline);
    const auto now = timed ? environment.clock.getMillisecondCounterHiRes() : 0.0;
    const auto step = detector.process (isPlaying, offline, frames, sampleRate.load (std::memory_order_relaxed), now);
    const auto detectorState = detector.getState();
    const auto exportSpeed = detectorState == RenderSpeedDetector::exportSpeed;

    if (step.verdictReached)
        publishVerdict (step, exportSpeed, loadedState == capturing);

    // One read of the millisecond counter serves every stamp of this block.
    std::optional<juce::uint32> blockMs;
    const auto millisecondCounter = [&]
    {
        if (! blockMs.has_value())
            blockMs = environment.clock.getMillisecondCounter();

        return *blockMs;
    };

    if (offline || exportSpeed)
        lastExportLikeMs.store (millisecondCounter(), std::memory_order_relaxed);

    if (loadedState == idle && ! autoArm.load (std::memory_order_relaxed))
        return false; // the common case of an instance that records nothing

    if (loadedState == capturing && tentative.load())
    {
        if (exportSpeed && autoArm.load())
        {
            startedByExport.store (true);
            byRenderSpeed.store (true);
            captureOffline.store (true);
            offlinePassesAtStart.store (offlinePasses.load());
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
        if (offlineEdge)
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

    // Counters that only this thread writes: a plain increment, published by the FIFO's own commit.
    blocks.store (blocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    updateTimeline (timeSamples, timeSeconds, ppq, hostBpm, frames);
    lastPosition = timeSamples;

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

void CaptureEngine::publishVerdict (const RenderSpeedDetector::Step& step, bool isExport, bool whileCapturing) noexcept
{
    lastSpeed.store (step.speed);
    lastVerdictExport.store (isExport);
    ++verdictCount;

    if (whileCapturing)
        renderSpeed.store (step.speed);

    if (isExport)
        ++offlinePasses;
}

int CaptureEngine::discardTentativeCapture (int loadedState) noexcept
{
    auto expected = loadedState;

    // A failed exchange means arm() took the capture over: it cleared tentative itself.
    if (! state.compare_exchange_strong (expected, idle))
        return expected;

    tentative.store (false);
    samplesPushed.store (0);
    unpublishedFrames = 0;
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
    offlinePassesAtStart.store (offlinePasses.load());
    fifo.reset();
    unpublishedFrames = 0;
    samplesPushed.store (0);
    droppedAudio.store (false);
    droppedFrames.store (0, std::memory_order_relaxed);
    captureOffline.store (offline);
    startSeconds.store (timeSeconds);
    expectedPosition.store (noPosition);
    blocks.store (0);
    blocksWithoutPosition.store (0);
    timelineCount.store (0);
    firstJumpRestarted.store (false);
    lastPosition = noPosition;
    continuitySeen.store (false);
    alignmentDone.store (false);
    stoppedFromOutside.store (false);
    ++captureCounter;
    bpm.store (hostBpm);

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

void CaptureEngine::updateTimeline (juce::int64 timeSamples, double timeSeconds, double ppq, double hostBpm,
                                    int frames) noexcept
{
    // This thread alone writes these: plain loads and stores, no read-modify-write on every block.
    const auto expected = expectedPosition.load (std::memory_order_relaxed);

    if (timeSamples == noPosition)
    {
        const auto withoutPosition = blocksWithoutPosition.load (std::memory_order_relaxed);
        blocksWithoutPosition.store (withoutPosition + 1, std::memory_order_relaxed);

        if (expected != noPosition)
            expectedPosition.store (HostPositions::wrappingAdd (expected, frames), std::memory_order_relaxed);

        return;
    }

    if (expected != noPosition && isWithinOneSample (timeSamples, expected))
    {
        if (! continuitySeen.load (std::memory_order_relaxed))
            continuitySeen.store (true);

        expectedPosition.store (HostPositions::wrappingAdd (expected, frames), std::memory_order_relaxed);
        return;
    }

    const auto pushed = samplesPushed.load();
    const auto rate = (juce::int64) sampleRate.load();

    // Hosts often replay a pre-roll position, or jump once right after starting: the timeline then
    // begins again rather than keeping an entry that the file does not really start from.
    if (expected != noPosition)
    {
        const auto repeatedEarly = timeSamples == lastPosition && ! continuitySeen.load() && pushed < 10 * rate;
        const auto firstEarlyJump = timeSamples != lastPosition && ! firstJumpRestarted.load() && pushed < rate;

        if (firstEarlyJump)
            firstJumpRestarted.store (true);

        if (repeatedEarly || firstEarlyJump)
        {
            timelineCount.store (0);
            startSeconds.store (timeSeconds);
        }
    }

    const auto index = timelineCount.load();

    if (index == 0)
        ppqCorrection = findPpqCorrection (timeSamples, ppq, hostBpm, sampleRate.load());

    if (index < timelineCapacity)
    {
        timelineFileSamples[(size_t) index].store (pushed);
        timelineHostPositions[(size_t) index].store (HostPositions::wrappingAdd (timeSamples, ppqCorrection));
        timelinePpq[(size_t) index].store (ppq);
    }

    timelineCount.store (index + 1);
    expectedPosition.store (HostPositions::wrappingAdd (timeSamples, frames));
}

bool CaptureEngine::pushToFifo (const juce::AudioBuffer<float>& buffer, int used, bool wait,
                                BlockPeaks* peaksToMeasure) noexcept
{
    const auto frames = buffer.getNumSamples();

    // The writer drains only what it has been shown: when the block does not fit beside the frames held
    // back, publish them and wake the writer.
    if (fifo.getFreeSpace() - unpublishedFrames < frames)
    {
        publishPushedFrames();
        wakeWriter();

        // During an export, slowing the host's render down is better than losing audio; a block larger
        // than the whole FIFO would only stall the render.
        if (wait && frames < fifo.getTotalSize())
        {
            waitingForRoom.store (true);

            // The writer signals as soon as it has read from the FIFO: the render goes on then, not at the
            // end of a millisecond's sleep. Every wait ends within a millisecond, so the bound stays.
            for (int attempt = 0; attempt < fifoWaitAttempts && fifo.getFreeSpace() < frames; ++attempt)
                roomMade.wait (1);
        }
    }

    int start1, size1, start2, size2;
    fifo.prepareToWrite (unpublishedFrames + frames, start1, size1, start2, size2);

    if (size1 + size2 < unpublishedFrames + frames)
    {
        droppedFrames.store (droppedFrames.load (std::memory_order_relaxed) + frames, std::memory_order_relaxed);
        droppedAudio.store (true);
        return false;
    }

    // The block goes after the frames held back: skip them in the FIFO's one or two regions.
    if (unpublishedFrames < size1)
    {
        start1 += unpublishedFrames;
        size1 = juce::jmin (size1 - unpublishedFrames, frames);
        size2 = frames - size1;
    }
    else
    {
        start1 = start2 + (unpublishedFrames - size1);
        size1 = frames;
        size2 = 0;
    }

    const auto inputChannels = buffer.getNumChannels();
    const auto silent = buffer.hasBeenCleared();
    const auto fifoChannelCount = channels.load (std::memory_order_relaxed);
    float magnitudes[2] = {};

    // FIFO channel i takes input channel min (i, last): a mono input feeds both sides of a stereo FIFO.
    for (int channel = 0; channel < fifoChannelCount; ++channel)
    {
        const auto* source = buffer.getReadPointer (juce::jmin (channel, inputChannels - 1));
        auto* destination = fifoChannels[(size_t) channel];

        if (silent)
        {
            juce::FloatVectorOperations::clear (destination + start1, size1);
            juce::FloatVectorOperations::clear (destination + start2, size2);
        }
        else if (peaksToMeasure != nullptr && channel < used)
        {
            const auto first = BlockPeaks::copyAndFindMagnitude (destination + start1, source, size1);
            const auto second = BlockPeaks::copyAndFindMagnitude (destination + start2, source + size1, size2);
            magnitudes[channel] = juce::jmax (first, second);
        }
        else
        {
            juce::FloatVectorOperations::copy (destination + start1, source, size1);
            juce::FloatVectorOperations::copy (destination + start2, source + size1, size2);
        }
    }

    unpublishedFrames += frames;
    samplesPushed.store (samplesPushed.load (std::memory_order_relaxed) + frames, std::memory_order_release);

    if (unpublishedFrames >= publishFrames.load (std::memory_order_relaxed))
    {
        publishPushedFrames();

        if (fifo.getNumReady() >= writerWakeFrames.load (std::memory_order_relaxed))
            wakeWriter();
    }

    prefetchFifoPlace (start1 + frames + (prefetchBlocksAhead - 1) * frames, frames);

    if (peaksToMeasure == nullptr)
        return false;

    *peaksToMeasure = { magnitudes[0], used > 1 ? magnitudes[1] : magnitudes[0] };
    return true;
}

void CaptureEngine::publishPushedFrames() noexcept
{
    if (unpublishedFrames > 0)
        fifo.finishedWrite (std::exchange (unpublishedFrames, 0));
}

void CaptureEngine::stopFromAudioThread() noexcept
{
    // The writer must see every frame before it sees the stop. The flag keeps a writer that a stop from
    // another thread already sent on its way from publishing the same frames as well.
    blockInFlight.store (true);

    if (state.load() == capturing)
    {
        publishPushedFrames();
        auto expected = (int) capturing;

        if (state.compare_exchange_strong (expected, stopping))
            wakeWriter();
    }

    blockInFlight.store (false, std::memory_order_release);
}

void CaptureEngine::prefetchFifoPlace (int start, int frames) noexcept
{
    // The FIFO is seconds long, and the place where a block goes was last touched a whole FIFO ago: asked
    // for a few blocks early, it is in the cache by the time that block is copied there.
    const auto total = fifo.getTotalSize();
    const auto channelCount = channels.load (std::memory_order_relaxed);
    auto position = start % total;

    for (int frame = 0; frame < frames; frame += fifoLineFloats)
    {
        for (int channel = 0; channel < channelCount; ++channel)
            __builtin_prefetch (fifoChannels[(size_t) channel] + position, 1, 3);

        position += fifoLineFloats;

        if (position >= total)
            position -= total;
    }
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

    expected = armed;
    state.compare_exchange_strong (expected, idle);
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
    // The writer reads the pointer without a lock: it may change only before the thread starts.
    jassert (! isThreadRunning());

    if (limit == nullptr || isThreadRunning())
        return;

    sharedWriterLimit = std::move (limit);
    busyWriters = sharedWriterLimit.get();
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
    const juce::ScopedLock lock (resultLock);
    return result;
}
