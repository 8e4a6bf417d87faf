#include "tests/capture/CaptureRig.h"
#include "tests/support/CaptureEngineProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // A tentative capture of a fast playback: started by the first block, still measuring.
    void startTentativeCapture (CaptureRig& rig)
    {
        rig.engine.setAutoArm (true);
        rig.feedMany (10, 512, {}, 1.0);
        ASSERT_EQ (rig.engine.getState(), CaptureEngine::capturing);
        ASSERT_TRUE (rig.engine.isTentative());
    }

    // More than a second of audio at real-time pace, short of the measurement's wall-time limit.
    void feedAlmostToTheVerdict (CaptureRig& rig)
    {
        rig.feedMany (110, 512, {}, 10.7);
    }

    // The wall clock passes the limit: the verdict is real time.
    void feedTheRealTimeVerdict (CaptureRig& rig)
    {
        rig.feed (512, {}, 100.0);
    }

    void startTentativeCaptureNearItsVerdict (CaptureRig& rig)
    {
        startTentativeCapture (rig);
        feedAlmostToTheVerdict (rig);
    }

    struct TransitionCase
    {
        const char* name;
        std::function<void (CaptureRig&)> setUp;
        std::function<void (CaptureEngine&)> action;
        int expectedState;
    };

    void armThenCapture (CaptureRig& rig)
    {
        rig.engine.arm();
        rig.feed (512);
    }

    /** The wave files beside the one of a capture made now. The writer takes captures one after another,
        so once this one has finished, nothing more is written for those before it.
    */
    juce::Array<juce::File> wavFilesBesideTheNextCapture (CaptureRig& rig)
    {
        // A writer still busy with the capture before lets the next one start a block later.
        rig.engine.arm();
        EXPECT_TRUE (MessagePump::runUntil (
            [&]
            {
                rig.feed (512);
                return rig.engine.getState() == CaptureEngine::capturing;
            }));
        rig.stopTransport();
        EXPECT_TRUE (rig.waitForState (CaptureEngine::finished, 60000));

        auto files = rig.findWavFiles();
        files.removeFirstMatchingValue (rig.engine.getResult().file);
        return files;
    }
} // namespace

TEST (CaptureStates, OperationsFromOutside)
{
    const auto requestStop = [] (CaptureEngine& engine) { engine.requestStop(); };
    const auto arm = [] (CaptureEngine& engine) { engine.arm(); };

    const TransitionCase cases[] = {
        { "stop cancels an arming", [] (CaptureRig& rig) { rig.engine.arm(); }, requestStop, CaptureEngine::idle },
        { "stop ends a capture", armThenCapture, requestStop, CaptureEngine::stopping },
        { "stop leaves a tentative capture alone", startTentativeCapture, requestStop, CaptureEngine::capturing },
        { "arm takes over a tentative capture", startTentativeCapture, arm, CaptureEngine::armed },
        { "arm leaves a real capture alone", armThenCapture, arm, CaptureEngine::capturing },
        { "arm from idle", [] (CaptureRig&) {}, arm, CaptureEngine::armed },
    };

    for (const auto& transition : cases)
    {
        SCOPED_TRACE (transition.name);
        CaptureRig rig;
        transition.setUp (rig);
        transition.action (rig.engine);
        EXPECT_EQ (rig.engine.getState(), transition.expectedState);
    }
}

TEST (CaptureStates, StopAfterArmingOverATentativeCaptureCancelsTheArming)
{
    CaptureRig rig;
    startTentativeCapture (rig);

    rig.engine.arm();
    rig.feed (512, HostPosition { .playing = false }); // the user stopped the transport
    EXPECT_FALSE (rig.engine.isTentative());

    rig.engine.requestStop();
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
}

TEST (CaptureStates, ArmingOverATentativeCaptureRecordsOnlyFromTheNextBlock)
{
    CaptureRig rig;
    startTentativeCapture (rig);
    rig.engine.arm();

    const auto armedStart = rig.framesFed;
    rig.feedMany (20, 512, {}, 10.7);
    rig.stopTransport();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

    const auto result = rig.engine.getResult();
    EXPECT_EQ (result.detectedBy, "arm");
    ASSERT_EQ (result.samples, 20 * 512);
    EXPECT_NEAR (ReadWav (result.file).audio.getSample (0, 0), CaptureRig::signalAt (0, armedStart), lsb24);
    EXPECT_EQ (rig.findWavFiles().size(), 1);
}

TEST (CaptureStates, DiscardedTentativeCapturesNeverLeaveAFile)
{
    CaptureRig rig;

    for (int attempt = 0; attempt < 20; ++attempt)
    {
        startTentativeCaptureNearItsVerdict (rig);
        feedTheRealTimeVerdict (rig);
        ASSERT_EQ (rig.engine.getState(), CaptureEngine::idle);

        rig.feed (512, HostPosition { .playing = false });
        juce::Thread::yield(); // let the writer look at the state in between
    }

    rig.engine.setAutoArm (false);
    EXPECT_TRUE (wavFilesBesideTheNextCapture (rig).isEmpty());
}

TEST (CaptureStates, TheAudioThreadNeverOverwritesAStateChangedDuringItsBlock)
{
    struct RaceCase
    {
        const char* name;
        std::function<void (CaptureRig&)> setUp;
        std::function<void (CaptureRig&)> lastBlock;
        std::function<void (CaptureEngine&)> concurrentChange;
        int expectedState;
    };

    const auto storeFailed = [] (CaptureEngine& engine) { CaptureEngineProbe::setState (engine, CaptureEngine::failed); };

    const RaceCase cases[] = {
        { "arm while a tentative capture is discarded", startTentativeCaptureNearItsVerdict, feedTheRealTimeVerdict,
          [] (CaptureEngine& engine) { engine.arm(); }, CaptureEngine::armed },
        { "writer failure while the transport stops", armThenCapture, [] (CaptureRig& rig) { rig.stopTransport(); },
          storeFailed, CaptureEngine::failed },
        { "stop while an armed capture would start", [] (CaptureRig& rig) { rig.engine.arm(); },
          [] (CaptureRig& rig) { rig.feed (512); }, [] (CaptureEngine& engine) { engine.requestStop(); },
          CaptureEngine::idle },
    };

    for (const auto& race : cases)
    {
        SCOPED_TRACE (race.name);
        CaptureRig rig;
        race.setUp (rig);

        rig.clock.interruption = [&] { race.concurrentChange (rig.engine); };
        race.lastBlock (rig);

        EXPECT_EQ (rig.engine.getState(), race.expectedState);
        EXPECT_FALSE (rig.engine.isTentative());
    }
}

TEST (CaptureStates, AnArmingThatWonTheRaceStartsWithTheNextBlock)
{
    CaptureRig rig;
    startTentativeCaptureNearItsVerdict (rig);

    rig.clock.interruption = [&] { rig.engine.arm(); };
    feedTheRealTimeVerdict (rig);
    rig.feed (512, {}, 10.7);

    EXPECT_EQ (rig.engine.getState(), CaptureEngine::capturing);
    EXPECT_FALSE (rig.engine.isTentative());
    EXPECT_EQ (rig.engine.getSamplesPushed(), 512);
}

namespace
{
    // Holds the writer thread at its next wall-clock read until the test lets it go on.
    struct WriterGate
    {
        explicit WriterGate (CaptureRig& rig)
        {
            rig.clock.wallClockInterruption = [this]
            {
                held.store (true);
                mayGoOn.wait (10000);
            };
        }

        bool waitUntilHeld()
        {
            return MessagePump::runUntil ([this] { return held.load(); });
        }
        void release() { mayGoOn.signal(); }

        juce::WaitableEvent mayGoOn;
        std::atomic<bool> held { false };
    };
} // namespace

TEST (CaptureStates, AFileOpenedForACaptureThatEndedMeanwhileIsRemoved)
{
    CaptureRig rig;
    WriterGate writerGate (rig);

    armThenCapture (rig);
    ASSERT_TRUE (writerGate.waitUntilHeld());

    // What a discard looks like to a writer that checked the state just before it.
    CaptureEngineProbe::setState (rig.engine, CaptureEngine::idle);
    writerGate.release();

    const auto captures = rig.getCapturesFolder();
    EXPECT_TRUE (MessagePump::runUntil ([&] { return captures.exists() && rig.findWavFiles().isEmpty(); }));
    EXPECT_TRUE (wavFilesBesideTheNextCapture (rig).isEmpty());
}

// A host that stops calling during an export is found out by the time of the capture's last block, so
// a capture that has started never shows the last block time of the capture before it.
TEST (CaptureStates, ACaptureStartsWithTheTimeOfItsFirstBlock)
{
    CaptureRig rig;
    armThenCapture (rig);
    rig.stopTransport();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished, 60000));
    rig.engine.acknowledgeResult (true);

    rig.test.clock.advance (10000.0);
    const auto now = rig.test.clock.getMillisecondCounter();
    std::atomic<bool> seenWithAnEarlierTime { false };
    rig.clock.counterInterruption = [&]
    {
        seenWithAnEarlierTime = rig.engine.getState() == CaptureEngine::capturing &&
                                rig.engine.getLastCallbackMs() != now;
    };

    armThenCapture (rig);

    EXPECT_FALSE (seenWithAnEarlierTime.load()) << "the capture ran with the time of the one before";
    EXPECT_EQ (rig.engine.getLastCallbackMs(), now);
}

TEST (CaptureStates, AcknowledgingAResult)
{
    for (const auto deleteFile : { false, true })
    {
        SCOPED_TRACE (deleteFile);
        CaptureRig rig;
        armThenCapture (rig);
        rig.stopTransport();
        ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

        const auto file = rig.engine.getResult().file;
        rig.engine.acknowledgeResult (deleteFile);

        EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
        EXPECT_EQ (file.existsAsFile(), ! deleteFile);
        EXPECT_EQ (rig.engine.getResult().file, file); // the record outlives the acknowledgement
    }
}

TEST (CaptureStates, BlocksWithoutFramesOrChannelsChangeNothing)
{
    CaptureRig rig;
    rig.engine.arm();

    for (const auto& [channels, frames] : { std::pair { 0, 512 }, std::pair { 2, 0 } })
    {
        juce::AudioBuffer<float> buffer (channels, frames);
        buffer.clear();
        rig.engine.process (buffer, true, true, 0.0, 0, 0.0, 120.0);
    }

    EXPECT_EQ (rig.engine.getState(), CaptureEngine::armed);
    EXPECT_EQ (rig.engine.getExportDetection().getOfflineEdges(), 0);
    EXPECT_EQ (rig.engine.takeInputPeak (0), 0.0f);
}

TEST (CaptureStates, PrepareEndsARunningCaptureAndTakesTheNewFormat)
{
    CaptureRig rig;
    armThenCapture (rig);
    rig.feedMany (200, 512); // more than the one-second gate: the writer is draining

    rig.engine.prepare (44100.0, 1);
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));
    EXPECT_EQ (rig.engine.getResult().samples, 201 * 512);
    EXPECT_EQ (rig.engine.getResult().channels, 2);

    rig.engine.acknowledgeResult (false);
    armThenCapture (rig);
    rig.stopTransport();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

    const auto result = rig.engine.getResult();
    EXPECT_EQ (result.sampleRate, 44100.0);
    EXPECT_EQ (result.channels, 1);

    const ReadWav wav (result.file);
    EXPECT_EQ (wav.sampleRate, 44100.0);
    EXPECT_EQ (wav.audio.getNumChannels(), 1);
}

TEST (CaptureStates, PrepareLeavesTheFifoToAWriterThatIsStillBusy)
{
    CaptureRig rig;
    WriterGate writerGate (rig);

    armThenCapture (rig);
    rig.feedMany (100, 512);
    ASSERT_TRUE (writerGate.waitUntilHeld());

    rig.engine.prepare (44100.0, 1); // gives up waiting after two seconds
    EXPECT_EQ (rig.engine.getState(), CaptureEngine::stopping);

    rig.feed (512); // the host plays on; nothing touches the FIFO the writer still owns
    EXPECT_EQ (rig.engine.getSamplesPushed(), 101 * 512);
    EXPECT_GT (rig.engine.takeInputPeak (0), 0.0f);

    writerGate.release();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));

    const auto finished = rig.engine.getResult();
    EXPECT_EQ (finished.samples, 101 * 512);
    EXPECT_EQ (finished.channels, 2);
    EXPECT_NEAR (ReadWav (finished.file).audio.getSample (1, 100 * 512), CaptureRig::signalAt (1, 100 * 512), lsb24);

    rig.engine.acknowledgeResult (false);
    armThenCapture (rig);
    rig.stopTransport();
    ASSERT_TRUE (rig.waitForState (CaptureEngine::finished));
    EXPECT_EQ (rig.engine.getResult().sampleRate, 44100.0);
    EXPECT_EQ (rig.engine.getResult().channels, 1);
}

TEST (CaptureStates, PrepareDropsATentativeCapture)
{
    CaptureRig rig;
    startTentativeCapture (rig);

    rig.engine.prepare (48000.0, 2);

    EXPECT_EQ (rig.engine.getState(), CaptureEngine::idle);
    EXPECT_FALSE (rig.engine.isTentative());
    EXPECT_TRUE (wavFilesBesideTheNextCapture (rig).isEmpty());
}

TEST (CaptureStates, InputPeaksAreHeldUntilAReaderTakesThem)
{
    CaptureRig::Options options;
    options.inputChannels = 1;
    CaptureRig rig (options);

    rig.feed (512, HostPosition { .playing = false });

    auto largest = 0.0f;
    for (int frame = 0; frame < 512; ++frame)
        largest = std::max (largest, std::abs (CaptureRig::signalAt (0, frame)));

    EXPECT_FLOAT_EQ (rig.engine.takeInputPeak (0), largest);
    EXPECT_FLOAT_EQ (rig.engine.takeInputPeak (1), largest); // mono feeds both meters
    EXPECT_EQ (rig.engine.takeInputPeak (0), 0.0f);
}

// Arm on the message thread meets the audio thread starting an export at the offline flag's rise. Whoever
// wins, the capture that runs was rendered offline: an arming that lost must not relabel it, or it would no
// longer end with the host's render. Each round starts the arming at another moment of the audio thread's
// block, so that the two meet at every point of the start.
TEST (CaptureStates, AnArmingThatLosesToAnExportStartLeavesItsFlagsAlone)
{
    CaptureRig rig;
    rig.engine.setAutoArm (true);

    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    const auto feedBlock = [&] (bool offline)
    { rig.engine.process (block, false, offline, -1.0, std::numeric_limits<juce::int64>::min(), 0.0, 0.0); };

    juce::Random random (21);
    int capturesChecked = 0;

    constexpr int numRounds = 1000;

    for (int round = 0; round < numRounds; ++round)
    {
        feedBlock (false);
        std::atomic<int> ready { 0 };

        const auto startTogether = [&ready]
        {
            ++ready;

            while (ready.load() < 2)
            {
            }
        };

        std::thread audio (
            [&]
            {
                startTogether();
                feedBlock (true);
            });

        startTogether();

        // Atomic loads the compiler must keep: a delay of a few nanoseconds each.
        for (int spin = random.nextInt (3000); spin > 0; --spin)
            juce::ignoreUnused (ready.load (std::memory_order_relaxed));

        rig.engine.arm();
        audio.join();

        // An arming that won between the block's look at the state and its start begins with the next block.
        if (rig.engine.getState() == CaptureEngine::armed)
            feedBlock (true);

        // A start that met the writer still busy with the last round's capture is simply not checked.
        if (rig.engine.getState() == CaptureEngine::capturing)
        {
            ++capturesChecked;
            ASSERT_TRUE (rig.engine.isCaptureOffline()) << "round " << round;
        }

        // Dropped at once, as a test may: ending it through the writer would make each round last 50 ms.
        CaptureEngineProbe::setState (rig.engine, CaptureEngine::idle);
    }

    EXPECT_GT (capturesChecked, numRounds / 3);
}
