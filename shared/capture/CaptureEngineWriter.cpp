// The writer-thread half of CaptureEngine: drains the FIFO into the WAV file and publishes the Result.

#include "shared/capture/CaptureEngine.h"

#include "shared/capture/HostPositions.h"

#include <cmath>

namespace
{
    // While a capture runs the writer looks at the FIFO by itself: every 10 ms, or every millisecond
    // during a render fast enough to bring a whole write's worth between two looks. The audio thread
    // wakes it only when half the FIFO waits, and a state change wakes it at once.
    constexpr int pollWhileCapturingMs = 10;
    constexpr int pollDuringFastRenderMs = 1;
    constexpr int waitWhileArmedMs = 250;
    constexpr int waitWhileAutoArmedMs = 1000;
    constexpr int finalPauseMs = 30;
    constexpr int finalWaitAttempts = 3000; // of 1 ms: longer than the audio thread waits for FIFO space
    constexpr int streamBufferBytes = 32768;
    constexpr int bitsPerSample = Wav24Writer::bitsPerSample;
    constexpr double alignmentBoundSeconds = 0.05;
    constexpr juce::int64 unalignedWriteGateSeconds = 1;
    constexpr juce::int64 alignedWriteGateSeconds = 9;

    juce::String describeFolder (const juce::File& folder)
    {
        // Without a local data folder the captures folder has no base; name it as the user knows it.
        return folder == juce::File() ? juce::String ("Velmora Mixvane/Captures") : folder.getFullPathName();
    }
} // namespace

void CaptureEngine::run()
{
    while (! threadShouldExit())
    {
        const auto before = state.load();
        const auto running = before == capturing || before == stopping;

        // No file stays open for a capture that no longer runs, and a running capture keeps its
        // format until finish() has written the last of it.
        if (! running)
        {
            discardWriter();
            applyPendingFormat();
        }

        // A signal given while we drained ends this wait at once.
        if (running)
            writerWake.wait (getPollIntervalMs());
        else if (before == armed)
            writerWake.wait (waitWhileArmedMs);
        else
            writerWake.wait (autoArm.load() ? waitWhileAutoArmedMs : -1);

        if (threadShouldExit())
            break;

        const auto loadedState = state.load();

        // A tentative capture is never written: it is confirmed and then written from its first
        // frame, or discarded.
        if ((loadedState != capturing && loadedState != stopping) || tentative.load())
        {
            discardWriter();
            continue;
        }

        const auto captureNumber = captureCounter.load();

        if (writer != nullptr && writerCaptureNumber != captureNumber)
            discardWriter();

        if (! claimCapture (loadedState, captureNumber))
            continue;

        if (writer == nullptr)
        {
            if (! openWriter())
                continue;

            writerCaptureNumber = captureNumber;

            if (! isCurrentCapture (captureNumber))
            {
                discardWriter();
                writerActive.store (false);
                continue;
            }
        }

        if (! alignmentDone.load())
        {
            const auto rate = (juce::int64) sampleRate.load();
            const auto pushed = samplesPushed.load();
            const auto waitForPosition =
                startAlignment.load() && ! continuitySeen.load() && pushed < alignedWriteGateSeconds * rate;

            // Early on, the audio thread may still restart the timeline that the alignment reads.
            if (loadedState == capturing && (pushed < unalignedWriteGateSeconds * rate || waitForPosition))
            {
                writerActive.store (false);
                continue;
            }

            alignmentDone.store (true);

            if (! alignStart())
                continue;
        }

        // Few, large writes: a running capture waits until a whole chunk is there.
        if (loadedState == capturing && fifo.getNumReady() < getMinimumWriteFrames())
        {
            writerActive.store (false);
            continue;
        }

        // A stop from another thread may meet a block the audio thread has only begun; the pause gives it
        // time to raise its flag, and holds no turn that other writers wait for. The audio thread's own
        // stop needs none.
        if (loadedState == stopping && stoppedFromOutside.load())
            wait (finalPauseMs);

        {
            const BusyWriterLimit::Turn turn (*busyWriters);

            // One pass takes what is there when it starts, so that a fast render cannot keep this writer
            // busy while others wait for a turn.
            if (! drainFifo (loadedState == capturing ? fifo.getNumReady() : std::numeric_limits<int>::max()))
                continue;

            if (loadedState == stopping)
            {
                if (drainBlockInFlight() && publishHeldBackFrames() && drainFifo())
                    finish ({});

                continue;
            }
        }

        writerActive.store (false);
    }

    writerActive.store (false);
    writerExited.signal();
}

bool CaptureEngine::drainBlockInFlight()
{
    // A block that the audio thread began before the stop may still be on its way into the FIFO (and
    // waiting there for room): keep draining until it has arrived, then the capture is complete.
    for (int attempt = 0; blockInFlight.load() && attempt < finalWaitAttempts && ! threadShouldExit(); ++attempt)
    {
        if (! drainFifo())
            return false;

        wait (1);
    }

    return true;
}

bool CaptureEngine::publishHeldBackFrames()
{
    // The audio thread publishes its frames in batches. A stop from another thread can leave the last of
    // them held back with no block to come that would publish them; that thread no longer writes to this
    // capture's FIFO, so the writer publishes them itself.
    if (blockInFlight.load())
        return false;

    const auto heldBack = samplesPushed.load() - framesTaken - fifo.getNumReady();

    if (heldBack > 0)
        fifo.finishedWrite ((int) heldBack);

    return true;
}

int CaptureEngine::getMinimumWriteFrames() const noexcept
{
    return juce::jlimit (1, chunkFrames, fifo.getTotalSize() / 4);
}

int CaptureEngine::getPollIntervalMs()
{
    const auto pushed = samplesPushed.load();
    const auto fastRender = pushed - pushedAtLastLook >= getMinimumWriteFrames();
    pushedAtLastLook = pushed;
    return fastRender ? pollDuringFastRenderMs : pollWhileCapturingMs;
}

bool CaptureEngine::claimCapture (int expectedState, int captureNumber)
{
    // Raised before the checks: the audio thread looks at it after changing the state and before it
    // resets the FIFO, so one of the two always sees the other.
    writerActive.store (true);

    if (isCurrentCapture (captureNumber) && state.load() == expectedState)
        return true;

    writerActive.store (false);
    return false;
}

bool CaptureEngine::isCurrentCapture (int captureNumber) const
{
    // tentative first: a discard clears it only after the state left capturing.
    if (tentative.load())
        return false;

    const auto current = state.load();
    return (current == capturing || current == stopping) && captureCounter.load() == captureNumber;
}

void CaptureEngine::discardWriter()
{
    if (writer == nullptr)
        return;

    writer.reset();
    writeBehind.close();
    currentFile.deleteFile();
}

void CaptureEngine::applyPendingFormat()
{
    const juce::ScopedLock lock (formatLock);

    if (! formatPending.load())
        return;

    resizeFifo (pendingSampleRate, pendingChannels);
    formatPending.store (false);
}

bool CaptureEngine::openWriter()
{
    {
        const juce::ScopedLock lock (targetLock);
        currentFile = targetFile;
    }

    const auto generatedName = currentFile == juce::File();
    const auto folder = generatedName ? environment.folders.getCapturesFolder() : currentFile.getParentDirectory();
    const auto rate = sampleRate.load();
    const auto channelCount = channels.load();
    peak = 0.0f;
    samplesWritten = 0;
    startOffset = 0;
    skippedFrames = 0;
    framesTaken = 0;
    pushedAtLastLook = 0;

    // Never a folder under the file-system root; another instance may be creating the folder right now.
    auto fileReady = folder != juce::File() && Folders::createFolder (folder);

    if (fileReady && generatedName)
    {
        // Other instances, in this process or another, name their bounces by the same second: the name
        // is claimed exclusively, and never deleted, so that no two captures ever share one file.
        currentFile = claimCaptureFile (folder, environment.clock.getCurrentTime());
        fileReady = currentFile != juce::File();
    }
    else if (fileReady)
    {
        // A target file from an earlier take is replaced; one that cannot be removed would be appended
        // to, so it counts as a file that cannot be created.
        fileReady = currentFile.deleteFile();
    }

    if (fileReady)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (currentFile, streamBufferBytes);

        // Mono or stereo at the rates hosts run: a format the writer always takes.
        if (stream->openedOk())
        {
            writer = std::make_unique<Wav24Writer> (std::move (stream), rate, channelCount);
            writeBehind.open (currentFile);
        }
    }

    if (writer == nullptr)
    {
        finish ("Couldn't create the file in " + describeFolder (folder));
        return false;
    }

    return true;
}

bool CaptureEngine::alignStart()
{
    startOffset = 0;

    if (! startAlignment.load() || timelineCount.load() == 0)
        return true;

    const auto firstFileSample = timelineFileSamples[0].load();
    const auto ppq = timelinePpq[0].load();
    const auto tempo = bpm.load();
    const auto rate = sampleRate.load();

    // Distance in samples from the sixteenth note before the first timeline entry to the entry itself.
    auto sinceSixteenth = std::numeric_limits<juce::int64>::min();

    if (std::isfinite (ppq) && tempo > 0.0 && rate > 0.0)
    {
        const auto distance = 60.0 / tempo * rate * (ppq - std::floor (ppq * 4.0) * 0.25);

        if (std::abs (distance) < 1.0e15)
            sinceSixteenth = std::llround (distance);
    }

    const auto bound = (juce::int64) (rate * alignmentBoundSeconds);
    const auto aligned = sinceSixteenth >= 0 && sinceSixteenth <= bound;
    startOffset = aligned ? firstFileSample - sinceSixteenth : firstFileSample;

    if (startOffset >= 0)
        return true;

    for (auto remaining = -startOffset; remaining > 0;)
    {
        const auto frames = (int) juce::jmin ((juce::int64) chunkFrames, remaining);

        if (! writeToFile (nullptr, frames))
            return false;

        remaining -= frames;
    }

    return true;
}

bool CaptureEngine::drainFifo (int maximumFrames)
{
    for (auto left = maximumFrames; writer != nullptr && left > 0;)
    {
        const auto ready = juce::jmin (fifo.getNumReady(), left);

        if (ready <= 0)
            break;

        if (const auto toSkip = startOffset - skippedFrames; toSkip > 0)
        {
            const auto frames = (int) juce::jmin ((juce::int64) juce::jmin (ready, chunkFrames), toSkip);
            fifo.finishedRead (frames);
            skippedFrames += frames;
            framesTaken += frames;
            left -= frames;
            continue;
        }

        const auto frames = juce::jmin (ready, chunkFrames);
        int start1, size1, start2, size2;
        fifo.prepareToRead (frames, start1, size1, start2, size2);

        const auto written = writeFifoRegion (start1, size1) && writeFifoRegion (start2, size2);
        fifo.finishedRead (size1 + size2);

        // Read after the FIFO's index moved: an audio thread that raised the flag after this either sees
        // the room or is woken.
        if (waitingForRoom.load())
            roomMade.signal();

        framesTaken += size1 + size2;
        left -= size1 + size2;

        if (! written)
            return false;
    }

    return true;
}

bool CaptureEngine::writeFifoRegion (int start, int frames)
{
    if (frames <= 0)
        return true;

    const float* channelData[2] = { fifoChannels[0] + start,
                                    writer->getNumChannels() > 1 ? fifoChannels[1] + start : nullptr };
    return writeToFile (channelData, frames);
}

// Null channel data writes silence.
bool CaptureEngine::writeToFile (const float* const* channelData, int frames)
{
    const auto written =
        channelData != nullptr ? writer->write (channelData, frames, peak) : writer->writeSilence (frames);

    if (written)
    {
        samplesWritten += frames;
        writeBehind.written (samplesWritten * writer->getNumChannels() * bitsPerSample / 8);
        return true;
    }

    // Usually a full disk: keep what reached the file and say so, rather than pretend it was complete.
    finish ("Couldn't write the file " + currentFile.getFullPathName() + " (is the disk full?)");
    return false;
}

void CaptureEngine::finish (const juce::String& error)
{
    writer.reset(); // completes the WAV header and closes the file
    writeBehind.close();

    // A failed capture is never sent nor reviewed: its partial file would only keep the room (usually on a
    // full disk) that the user must free for the next export.
    if (error.isNotEmpty())
        currentFile.deleteFile();

    {
        const juce::ScopedLock lock (resultLock);
        result = Result();

        const auto rate = sampleRate.load();
        result.file = currentFile;
        result.captureNumber = captureCounter.load();
        result.offlinePassesAtStart = offlinePassesAtStart.load();
        result.seconds = rate > 0.0 ? (double) samplesWritten / rate : 0.0;
        result.peak = peak;
        result.sampleRate = rate;
        result.channels = channels.load();
        result.bitsPerSample = bitsPerSample;
        result.offline = captureOffline.load();
        result.samples = samplesWritten;
        result.startTime = startSeconds.load();
        result.droppedAudio = droppedAudio.load();
        result.droppedSamples = droppedFrames.load (std::memory_order_relaxed);
        result.error = error;

        const auto count = timelineCount.load();
        const auto kept = juce::jmin (count, timelineCapacity);
        result.timeline.reserve ((size_t) kept);
        result.timelinePpq.reserve ((size_t) kept);

        for (size_t index = 0; index < (size_t) kept; ++index)
        {
            result.timeline.push_back (
                { timelineFileSamples[index].load() - startOffset, timelineHostPositions[index].load() });
            result.timelinePpq.push_back (timelinePpq[index].load());
        }

        result.bpm = bpm.load();
        result.timelineComplete = count <= timelineCapacity;
        result.startTrimmed = startOffset;
        result.blocks = blocks.load();
        result.blocksWithoutPosition = blocksWithoutPosition.load();

        if (startedByExport.load())
            result.detectedBy = byRenderSpeed.load() ? "render speed" : "offline flag";
        else
            result.detectedBy = "arm";

        result.renderSpeed = renderSpeed.load();

        if (! result.timeline.empty())
        {
            const auto& first = result.timeline.front();
            result.timelineStartSamples = HostPositions::wrappingSubtract (first.hostPosition, first.fileSample);
        }
    }

    // Done with the FIFO before the state lets the audio thread start the next capture, and a format
    // that prepare() left to us is in place by then.
    writerActive.store (false);
    applyPendingFormat();

    const auto finalState = error.isEmpty() ? finished : failed;
    auto expected = state.load();

    // Publish only over the capture we finished; one that arm() already replaced stays replaced.
    while ((expected == capturing || expected == stopping) && ! state.compare_exchange_weak (expected, finalState))
    {
    }
}
