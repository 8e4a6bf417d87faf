#include "shared/capture/CaptureEngineWriter.h"

#include "shared/capture/CapturesFolder.h"
#include "shared/capture/HostPositions.h"
#include "shared/capture/Wav24Writer.h"
#include "shared/capture/StartTrim.h"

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
    constexpr int stopTimeoutMs = 4000;
    constexpr int exitPollAttempts = 100000;
    constexpr int bitsPerSample = Wav24Writer::bitsPerSample;
    constexpr juce::int64 unalignedWriteGateSeconds = 1;
    constexpr juce::int64 alignedWriteGateSeconds = 9;

    juce::String describeFolder (const juce::File& folder)
    {
        // Without a local data folder the captures folder has no base; name it as the user knows it.
        return folder == juce::File() ? juce::String ("Velmora Mixvane/Captures") : folder.getFullPathName();
    }
} // namespace

CaptureEngine::Writer::Writer (CaptureEngine& owner)
    : juce::Thread ("Velmora capture writer")
    , engine (owner)
{
}

CaptureEngine::Writer::~Writer()
{
    signalThreadShouldExit();
    wake();

    // JUCE's stopThread looks for the end of the thread only every 2 ms: wait for it here instead, so
    // that a host closing many instances is not held up.
    if (isThreadRunning() && exited.wait (stopTimeoutMs))
        for (int attempt = 0; attempt < exitPollAttempts && isThreadRunning(); ++attempt)
            juce::Thread::yield();

    stopThread (stopTimeoutMs);
}

void CaptureEngine::Writer::startOnce()
{
    // The writer starts with the first audio format: an instance that a host only builds to inspect
    // (a plug-in scan, a project being loaded) never starts a thread.
    if (! isThreadRunning() && ! threadShouldExit())
        startThread();
}

void CaptureEngine::Writer::shareLimit (std::shared_ptr<BusyWriterLimit> limit)
{
    // The writer reads the pointer without a lock: it may change only before the thread starts.
    jassert (! isThreadRunning());

    if (limit == nullptr || isThreadRunning())
        return;

    sharedLimit = std::move (limit);
    busyWriters = sharedLimit.get();
}

CaptureEngine::Result CaptureEngine::Writer::getResult() const
{
    const juce::ScopedLock lock (resultLock);
    return result;
}

bool CaptureEngine::Writer::trimStart (juce::int64 frames)
{
    // The writer is idle once finished; holding the lock keeps readers from copying a half-updated record.
    const juce::ScopedLock lock (resultLock);

    if (engine.state.load() != finished || frames <= 0 || frames >= result.samples)
        return false;

    if (! trimWavStartInPlace (result.file, frames) && ! trimWavStartByCopy (result.file, frames, result.bitsPerSample))
        return false;

    trimResultStart (result, frames);
    return true;
}

void CaptureEngine::Writer::run()
{
    while (! threadShouldExit())
    {
        const auto before = engine.state.load();
        const auto running = before == capturing || before == stopping;

        // No file stays open for a capture that no longer runs, and a running capture keeps its
        // format until finish() has written the last of it.
        if (! running)
        {
            discardWriter();
            engine.applyPendingFormat();
        }

        // A signal given while we drained ends this wait at once.
        if (running)
            wakeSignal.wait (getPollIntervalMs());
        else if (before == armed)
            wakeSignal.wait (waitWhileArmedMs);
        else
            wakeSignal.wait (engine.autoArm.load() ? waitWhileAutoArmedMs : -1);

        if (threadShouldExit())
            break;

        const auto loadedState = engine.state.load();

        // A tentative capture is never written: it is confirmed and then written from its first
        // frame, or discarded.
        if ((loadedState != capturing && loadedState != stopping) || engine.tentative.load())
        {
            discardWriter();
            continue;
        }

        const auto captureNumber = engine.captureCounter.load();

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
                engine.writerActive.store (false);
                continue;
            }
        }

        if (! engine.alignmentDone.load())
        {
            const auto rate = (juce::int64) engine.sampleRate.load();
            const auto pushed = engine.samplesPushed.load();
            const auto waitForPosition = engine.startAlignment.load() && ! engine.timeline.hasSeenContinuity() &&
                                         pushed < alignedWriteGateSeconds * rate;

            // Early on, the audio thread may still restart the timeline that the alignment reads.
            if (loadedState == capturing && (pushed < unalignedWriteGateSeconds * rate || waitForPosition))
            {
                engine.writerActive.store (false);
                continue;
            }

            engine.alignmentDone.store (true);

            if (! alignStart())
                continue;
        }

        // Few, large writes: a running capture waits until a whole chunk is there.
        if (loadedState == capturing && engine.fifo.getNumReady() < getMinimumWriteFrames())
        {
            engine.writerActive.store (false);
            continue;
        }

        // A stop from another thread may meet a block the audio thread has only begun; the pause gives it
        // time to raise its flag, and holds no turn that other writers wait for. The audio thread's own
        // stop needs none.
        if (loadedState == stopping && engine.stoppedFromOutside.load())
            wait (finalPauseMs);

        {
            const BusyWriterLimit::Turn turn (*busyWriters);

            // One pass takes what is there when it starts, so that a fast render cannot keep this writer
            // busy while others wait for a turn.
            if (! drainFifo (loadedState == capturing ? engine.fifo.getNumReady() : std::numeric_limits<int>::max()))
                continue;

            if (loadedState == stopping)
            {
                if (drainBlockInFlight() && publishHeldBackFrames() && drainFifo())
                    finish ({});

                continue;
            }
        }

        engine.writerActive.store (false);
    }

    engine.writerActive.store (false);
    exited.signal();
}

bool CaptureEngine::Writer::drainBlockInFlight()
{
    // A block that the audio thread began before the stop may still be on its way into the FIFO (and
    // waiting there for room): keep draining until it has arrived, then the capture is complete.
    for (int attempt = 0; engine.blockInFlight.load() && attempt < finalWaitAttempts && ! threadShouldExit(); ++attempt)
    {
        if (! drainFifo())
            return false;

        wait (1);
    }

    return true;
}

bool CaptureEngine::Writer::publishHeldBackFrames()
{
    // The audio thread publishes its frames in batches. A stop from another thread can leave the last of
    // them held back with no block to come that would publish them; that thread no longer writes to this
    // capture's FIFO, so the writer publishes them itself.
    if (engine.blockInFlight.load())
        return false;

    const auto heldBack = engine.samplesPushed.load() - framesTaken - engine.fifo.getNumReady();

    if (heldBack > 0)
        engine.fifo.publishHeldBack ((int) heldBack);

    return true;
}

int CaptureEngine::Writer::getMinimumWriteFrames() const noexcept
{
    return juce::jlimit (1, chunkFrames, engine.fifo.getTotalSize() / 4);
}

int CaptureEngine::Writer::getPollIntervalMs()
{
    const auto pushed = engine.samplesPushed.load();
    const auto fastRender = pushed - pushedAtLastLook >= getMinimumWriteFrames();
    pushedAtLastLook = pushed;
    return fastRender ? pollDuringFastRenderMs : pollWhileCapturingMs;
}

bool CaptureEngine::Writer::claimCapture (int expectedState, int captureNumber)
{
    // Raised before the checks: the audio thread looks at it after changing the state and before it
    // resets the FIFO, so one of the two always sees the other.
    engine.writerActive.store (true);

    if (isCurrentCapture (captureNumber) && engine.state.load() == expectedState)
        return true;

    engine.writerActive.store (false);
    return false;
}

bool CaptureEngine::Writer::isCurrentCapture (int captureNumber) const
{
    // tentative first: a discard clears it only after the state left capturing.
    if (engine.tentative.load())
        return false;

    const auto current = engine.state.load();
    return (current == capturing || current == stopping) && engine.captureCounter.load() == captureNumber;
}

void CaptureEngine::Writer::discardWriter()
{
    if (writer == nullptr)
        return;

    writer.reset();
    writeBehind.close();
    currentFile.deleteFile();
}

bool CaptureEngine::Writer::openWriter()
{
    {
        const juce::ScopedLock lock (engine.targetLock);
        currentFile = engine.targetFile;
    }

    const auto generatedName = currentFile == juce::File();
    const auto folder =
        generatedName ? engine.environment.folders.getCapturesFolder() : currentFile.getParentDirectory();
    const auto rate = engine.sampleRate.load();
    const auto channelCount = engine.channels.load();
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
        currentFile = CapturesFolder::claimCaptureFile (folder, engine.environment.clock.getCurrentTime());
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

        // Mono or stereo, as prepare() keeps them: a format the writer always takes.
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

bool CaptureEngine::Writer::alignStart()
{
    startOffset = 0;

    if (! engine.startAlignment.load() || engine.timeline.getCount() == 0)
        return true;

    startOffset = engine.timeline.findAlignedStart (engine.sampleRate.load());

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

bool CaptureEngine::Writer::drainFifo (int maximumFrames)
{
    for (auto left = maximumFrames; writer != nullptr && left > 0;)
    {
        const auto ready = juce::jmin (engine.fifo.getNumReady(), left);

        if (ready <= 0)
            break;

        if (const auto toSkip = startOffset - skippedFrames; toSkip > 0)
        {
            const auto frames = (int) juce::jmin ((juce::int64) juce::jmin (ready, chunkFrames), toSkip);
            engine.fifo.finishedRead (frames);
            skippedFrames += frames;
            framesTaken += frames;
            left -= frames;
            continue;
        }

        const auto frames = juce::jmin (ready, chunkFrames);
        int start1, size1, start2, size2;
        engine.fifo.prepareToRead (frames, start1, size1, start2, size2);

        const auto written = writeFifoRegion (start1, size1) && writeFifoRegion (start2, size2);
        engine.fifo.finishedRead (size1 + size2);
        framesTaken += size1 + size2;
        left -= size1 + size2;

        if (! written)
            return false;
    }

    return true;
}

bool CaptureEngine::Writer::writeFifoRegion (int start, int frames)
{
    if (frames <= 0)
        return true;

    const float* channelData[2] = { engine.fifo.getChannel (0) + start,
                                    writer->getNumChannels() > 1 ? engine.fifo.getChannel (1) + start : nullptr };
    return writeToFile (channelData, frames);
}

// Null channel data writes silence.
bool CaptureEngine::Writer::writeToFile (const float* const* channelData, int frames)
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

void CaptureEngine::Writer::finish (const juce::String& error)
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

        const auto rate = engine.sampleRate.load();
        result.file = currentFile;
        result.captureNumber = engine.captureCounter.load();
        result.offlinePassesAtStart = engine.offlinePassesAtStart.load();
        result.seconds = rate > 0.0 ? (double) samplesWritten / rate : 0.0;
        result.peak = peak;
        result.sampleRate = rate;
        result.channels = engine.channels.load();
        result.bitsPerSample = bitsPerSample;
        result.offline = engine.captureOffline.load();
        result.samples = samplesWritten;
        result.startTime = engine.timeline.getStartSeconds();
        result.droppedAudio = engine.droppedAudio.load();
        result.droppedSamples = engine.droppedFrames.load (std::memory_order_relaxed);
        result.error = error;

        const auto& timeline = engine.timeline;
        timeline.copyEntries (startOffset, result.timeline, result.timelinePpq);
        result.bpm = timeline.getBpm();
        result.timelineComplete = timeline.isComplete();
        result.startTrimmed = startOffset;
        result.blocks = timeline.getBlocks();
        result.blocksWithoutPosition = timeline.getBlocksWithoutPosition();

        if (engine.startedByExport.load())
            result.detectedBy = engine.byRenderSpeed.load() ? "render speed" : "offline flag";
        else
            result.detectedBy = "arm";

        result.renderSpeed = engine.renderSpeed.load();

        if (! result.timeline.empty())
        {
            const auto& first = result.timeline.front();
            result.timelineStartSamples = HostPositions::wrappingSubtract (first.hostPosition, first.fileSample);
        }
    }

    // Done with the FIFO before the state lets the audio thread start the next capture, and a format
    // that prepare() left to us is in place by then.
    engine.writerActive.store (false);
    engine.applyPendingFormat();

    const auto finalState = error.isEmpty() ? finished : failed;
    auto expected = engine.state.load();

    // Publish only over the capture we finished; one that arm() already replaced stays replaced.
    while ((expected == capturing || expected == stopping) &&
           ! engine.state.compare_exchange_weak (expected, finalState))
    {
    }
}
