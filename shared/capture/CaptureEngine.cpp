#include "shared/capture/CaptureEngine.h"

#include "shared/capture/HostPositions.h"

#include <cmath>

namespace
{
    constexpr auto noPosition = HostPositions::unknown;
    constexpr double minimumTentativeFifoSeconds = 3.0;
    constexpr int fifoWaitAttempts = 2000;
    constexpr int prepareWaitAttempts = 200;
    constexpr int prepareWaitMs = 10;
    constexpr juce::int64 minimumPpqCorrection = 2;
    constexpr juce::int64 maximumPpqCorrection = 2048;

    bool isWithinOneSample (juce::int64 position, juce::int64 expected) noexcept
    {
        return (juce::uint64) position - (juce::uint64) expected + 1u <= 2u;
    }

    void raisePeak (std::atomic<float>& peak, float value) noexcept
    {
        auto current = peak.load();

        while (value > current && ! peak.compare_exchange_weak (current, value))
        {
        }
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
    for (auto& ppq : timelinePpq)
        ppq.store (std::numeric_limits<double>::quiet_NaN());

    startThread();
}

CaptureEngine::~CaptureEngine()
{
    stopThread (4000);
}

void CaptureEngine::prepare (double newSampleRate, int requestedChannels)
{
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
        notify();
        return;
    }

    resizeFifo (newSampleRate, newChannels);
}

void CaptureEngine::resizeFifo (double newSampleRate, int newChannels)
{
    const auto size = (int) juce::jlimit (1.0, (double) std::numeric_limits<int>::max() / 4.0, newSampleRate * fifoSeconds);

    if (size != fifo.getTotalSize() || newChannels != fifoBuffer.getNumChannels())
    {
        if (size != fifoBuffer.getNumSamples() || newChannels != fifoBuffer.getNumChannels())
        {
            fifoBuffer.setSize (newChannels, size);

            // Touch every page now, so the audio thread never takes a page fault on its first pass.
            for (int channel = 0; channel < newChannels; ++channel)
                juce::FloatVectorOperations::clear (fifoBuffer.getWritePointer (channel), size);
        }

        // Both threads go through these pointers: AudioBuffer's accessors would share its unguarded
        // "is clear" flag between them.
        fifoChannels.fill (nullptr);

        for (int channel = 0; channel < newChannels; ++channel)
            fifoChannels[(size_t) channel] = fifoBuffer.getWritePointer (channel);

        fifo.setTotalSize (size);
    }

    sampleRate.store (newSampleRate);
    channels.store (newChannels);
    tentativeAllowed.store (size >= (int) (newSampleRate * minimumTentativeFifoSeconds));
}

void CaptureEngine::process (const juce::AudioBuffer<float>& buffer, bool isPlaying, bool offline, double timeSeconds,
                             juce::int64 timeSamples, double ppq, double hostBpm) noexcept
{
    const auto frames = buffer.getNumSamples();
    const auto used = juce::jmin (channels.load(), buffer.getNumChannels());

    if (used <= 0 || frames <= 0)
        return;

    raisePeak (inputPeakLeft, buffer.getMagnitude (0, 0, frames));
    raisePeak (inputPeakRight, buffer.getMagnitude (used > 1 ? 1 : 0, 0, frames));

    if (formatPending.load())
        return;

    auto loadedState = state.load();
    const auto now = environment.clock.getMillisecondCounterHiRes();

    const auto offlineEdge = offline && ! lastOffline;
    lastOffline = offline;

    if (offlineEdge)
    {
        ++offlinePasses;
        ++offlineEdges;
    }

    const auto step = detector.process (isPlaying, offline, frames, sampleRate.load(), now);
    const auto detectorState = detector.getState();

    if (step.verdictReached)
    {
        lastSpeed.store (step.speed);
        lastVerdictExport.store (detectorState == RenderSpeedDetector::exportSpeed);
        ++verdictCount;

        if (loadedState == capturing)
            renderSpeed.store (step.speed);

        if (detectorState == RenderSpeedDetector::exportSpeed)
            ++offlinePasses;
    }

    if (offline || detectorState == RenderSpeedDetector::exportSpeed)
        lastExportLikeMs.store (environment.clock.getMillisecondCounter());

    if (loadedState == capturing && tentative.load())
    {
        if (detectorState == RenderSpeedDetector::exportSpeed && autoArm.load())
        {
            startedByExport.store (true);
            byRenderSpeed.store (true);
            captureOffline.store (true);
            offlinePassesAtStart.store (offlinePasses.load());
            tentative.store (false);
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
            isCapturing = startCapture (loadedState, true, false, offline, timeSeconds, hostBpm);
        else if (step.restarted && detectorState == RenderSpeedDetector::measuring && tentativeAllowed.load())
            isCapturing = startCapture (loadedState, false, true, offline, timeSeconds, hostBpm);
    }
    else if (loadedState == armed && (isPlaying || offline))
    {
        isCapturing = startCapture (loadedState, false, false, offline, timeSeconds, hostBpm);
    }

    if (! isCapturing)
        return;

    const auto exportStartedThisCapture = startedByExport.load() && ! byRenderSpeed.load();

    if ((! isPlaying && ! offline) || (exportStartedThisCapture && ! offline))
    {
        auto expected = (int) capturing;
        state.compare_exchange_strong (expected, stopping);
        return;
    }

    if (detectorState == RenderSpeedDetector::exportSpeed)
        captureOffline.store (true);

    ++blocks;
    updateTimeline (timeSamples, timeSeconds, ppq, hostBpm, frames);
    lastPosition = timeSamples;

    const auto wait = ! tentative.load() && (offline || byRenderSpeed.load() || detectorState == RenderSpeedDetector::exportSpeed);
    pushToFifo (buffer, frames, wait);
    lastCallbackMs.store (environment.clock.getMillisecondCounter());
}

int CaptureEngine::discardTentativeCapture (int loadedState) noexcept
{
    auto expected = loadedState;

    // A failed exchange means arm() took the capture over: it cleared tentative itself.
    if (! state.compare_exchange_strong (expected, idle))
        return expected;

    tentative.store (false);
    samplesPushed.store (0);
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
                                  double timeSeconds, double hostBpm) noexcept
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
    samplesPushed.store (0);
    droppedAudio.store (false);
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
    ++captureCounter;
    bpm.store (hostBpm);

    auto expected = loadedState;

    if (state.compare_exchange_strong (expected, capturing))
        return true;

    // arm() or requestStop() changed the state first; no capture of ours exists.
    --captureCounter;
    tentative.store (false);
    return false;
}

void CaptureEngine::updateTimeline (juce::int64 timeSamples, double timeSeconds, double ppq, double hostBpm, int frames) noexcept
{
    const auto expected = expectedPosition.load();

    if (timeSamples == noPosition)
    {
        ++blocksWithoutPosition;

        if (expected != noPosition)
            expectedPosition.store (HostPositions::wrappingAdd (expected, frames));

        return;
    }

    if (expected != noPosition && isWithinOneSample (timeSamples, expected))
    {
        continuitySeen.store (true);
        expectedPosition.store (HostPositions::wrappingAdd (expected, frames));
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

void CaptureEngine::pushToFifo (const juce::AudioBuffer<float>& buffer, int frames, bool wait) noexcept
{
    // During an export, slowing the host's render down is better than losing audio; a block larger
    // than the whole FIFO would only stall the render.
    const auto canEverFit = frames < fifo.getTotalSize();

    for (int attempt = 0; wait && canEverFit && attempt < fifoWaitAttempts && fifo.getFreeSpace() < frames; ++attempt)
        juce::Thread::sleep (1);

    if (fifo.getFreeSpace() < frames)
    {
        droppedAudio.store (true);
        return;
    }

    int start1, size1, start2, size2;
    fifo.prepareToWrite (frames, start1, size1, start2, size2);

    const auto inputChannels = buffer.getNumChannels();
    const auto silent = buffer.hasBeenCleared();

    for (int channel = 0; channel < channels.load(); ++channel)
    {
        const auto* source = buffer.getReadPointer (juce::jmin (channel, inputChannels - 1));

        const auto copyRegion = [&] (int start, int size, int sourceOffset)
        {
            if (size <= 0)
                return;

            auto* destination = fifoChannels[(size_t) channel] + start;

            if (silent)
                juce::FloatVectorOperations::clear (destination, size);
            else
                juce::FloatVectorOperations::copy (destination, source + sourceOffset, size);
        };

        copyRegion (start1, size1, 0);
        copyRegion (start2, size2, size1);
    }

    samplesPushed += frames;
    fifo.finishedWrite (size1 + size2);
}

void CaptureEngine::requestStop()
{
    if (tentative.load())
        return;

    auto expected = (int) capturing;

    if (! state.compare_exchange_strong (expected, stopping))
    {
        expected = armed;
        state.compare_exchange_strong (expected, idle);
    }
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
    notify();
}

void CaptureEngine::setAutoArm (bool shouldAutoArm)
{
    if (autoArm.exchange (shouldAutoArm) != shouldAutoArm)
        notify();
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
