/*
 * Drives the plugin processor with a known test signal and checks that audio passes through
 * unchanged while the capture engine records. It checks armed takes, offline exports, fast renders
 * and host bounces, reading the WAV back frame by frame. Other tests cover preview playback
 * replacing the output, accepted bus layouts, and the processor's lifetime. Lifetime means no
 * threads or service calls at construction, a network pool that starts on first use, old captures
 * cleaned at the first tick, and a destructor that ends quickly during stalled network exchanges.
 * The fixture moves a fake clock and a test play head in step with each block.
 */
#include "tests/core/ProcessorRig.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestPlayHead.h"
#include "tests/support/TestSignal.h"

#include "tests/support/PassThroughLayoutCases.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The fixture keeps a running frame count, so any recording can be matched against the frames
    // that were rendered.
    class MixvaneProcessor : public testing::Test, protected ProcessorRig
    {
    protected:
        void SetUp() override
        {
            // The play head is set before prepareToPlay, so the first block already has a
            // position.
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (sampleRate, blockSize);
        }

        // Renders known audio through the processor and checks that it comes out unchanged.
        void render (int numBlocks)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            for (int index = 0; index < numBlocks; ++index)
            {
                // The signal depends on the absolute frame index, so a recording can be matched
                // from any starting frame.
                TestSignal::fill (block, renderedFrames);

                if (restateRealtimeFlag)
                    processor.setNonRealtime (false); // as VST3 hosts do before every block

                processor.processBlock (block, midi);

                // Pass-through check: every output sample must equal the input.
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (block.getSample (channel, i), TestSignal::sampleAt (renderedFrames + i, channel));

                renderedFrames += blockSize;
                // Each 512-frame block at 48,000 Hz lasts about 10.67 ms of clock. At renderSpeed
                // 4 it advances only about 2.67 ms, which looks like a render faster than real
                // time.
                environment.clock.advance (blockSize * 1000.0 / sampleRate / renderSpeed);

                // The position moves only while the transport plays.
                if (playHead.isPlaying)
                    playHead.advance (blockSize);
            }
        }

        bool waitForState (int state)
        {
            // The engine finishes off the audio thread, so the message loop is pumped until the
            // state arrives.
            return MessagePump::runUntil ([&] { return processor.engine.getState() == state; });
        }

        // The recorded file must hold exactly the frames rendered since the capture began.
        void expectRecording (const CaptureEngine::Result& result, juce::int64 firstFrame, juce::int64 numFrames)
        {
            // The recording must be 24-bit at the session rate.
            int bits = 0;
            double rate = 0.0;
            const auto audio = TestSignal::readWav (result.file, &bits, &rate);

            ASSERT_EQ (bits, 24);
            ASSERT_EQ (rate, sampleRate);
            ASSERT_TRUE (TestSignal::matches (audio, firstFrame, numFrames));
        }

        TestPlayHead playHead;
        juce::int64 renderedFrames = 0;
        double renderSpeed = 1.0; // audio time per wall-clock time
        bool restateRealtimeFlag = false;
    };
} // namespace

TEST_F (MixvaneProcessor, ArmedPlaybackIsRecordedAsRendered)
{
    // Armed by hand, so real-time playback is recorded.
    processor.engine.arm();
    render (150);

    playHead.isPlaying = false;
    // The block after playback stops ends the take and is not part of the recording.
    render (1);
    ASSERT_TRUE (waitForState (CaptureEngine::finished));

    const auto result = processor.engine.getResult();
    EXPECT_TRUE (result.error.isEmpty()) << result.error;
    EXPECT_EQ (result.detectedBy, "arm");
    EXPECT_FALSE (result.offline);
    EXPECT_EQ (result.file.getParentDirectory(), environment.folders.getCapturesFolder());
    expectRecording (result, 0, 150 * blockSize);
}

TEST_F (MixvaneProcessor, OfflineExportIsRecordedUntilTheHostLeavesOfflineMode)
{
    processor.engine.setAutoArm (true);
    // Still idle here, so the capture found later holds only the export.
    render (150); // real-time playback: measured, judged real time, discarded
    ASSERT_EQ (processor.engine.getState(), CaptureEngine::idle);

    processor.setNonRealtime (true);
    // The export's first frame, where the recording must begin.
    const auto exportStart = renderedFrames;
    render (300);
    processor.setNonRealtime (false);
    ASSERT_TRUE (waitForState (CaptureEngine::finished));

    const auto result = processor.engine.getResult();
    EXPECT_EQ (result.detectedBy, "offline flag");
    EXPECT_TRUE (result.offline);
    expectRecording (result, exportStart, 300 * blockSize);
}

TEST_F (MixvaneProcessor, FastRenderIsRecordedThoughTheHostRestatesRealTimeEveryBlock)
{
    processor.engine.setAutoArm (true);
    renderSpeed = 4.0;
    restateRealtimeFlag = true;
    // No offline flag is ever set, so detection must rest on the clock running four times slower
    // than the audio.
    render (400);

    playHead.isPlaying = false;
    render (1);
    ASSERT_TRUE (waitForState (CaptureEngine::finished));

    const auto result = processor.engine.getResult();
    EXPECT_EQ (result.detectedBy, "render speed");
    expectRecording (result, 0, 400 * blockSize);
}

TEST_F (MixvaneProcessor, LeavingOfflineModeDoesNotEndTheUsersTake)
{
    processor.engine.arm();
    processor.setNonRealtime (true);
    render (20);
    // The user armed this take, so leaving offline mode does not stop it; only requestStop does.
    processor.setNonRealtime (false);
    render (20);

    EXPECT_EQ (processor.engine.getState(), CaptureEngine::capturing);

    processor.engine.requestStop();
    ASSERT_TRUE (waitForState (CaptureEngine::finished));
    expectRecording (processor.engine.getResult(), 0, 40 * blockSize);
}

TEST_F (MixvaneProcessor, HostBouncingCountsAsOfflineOnlyWhilePlaying)
{
    processor.engine.setAutoArm (true);
    // While bouncing, the host counts as offline only if the transport is playing.
    processor.setHostBouncing (true);

    playHead.isPlaying = false;
    render (5);
    EXPECT_EQ (processor.engine.getState(), CaptureEngine::idle);

    playHead.isPlaying = true;
    render (20);
    EXPECT_EQ (processor.engine.getState(), CaptureEngine::capturing);

    processor.setHostBouncing (false);
    ASSERT_TRUE (waitForState (CaptureEngine::finished));
    EXPECT_EQ (processor.engine.getResult().detectedBy, "offline flag");
}

TEST_F (MixvaneProcessor, MissingPlayHeadGivesTheEngineNoPosition)
{
    // Without a play head, every block lacks a position.
    processor.setPlayHead (nullptr);
    processor.engine.arm();
    processor.setNonRealtime (true);
    render (10);
    processor.engine.requestStop();
    ASSERT_TRUE (waitForState (CaptureEngine::finished));

    const auto result = processor.engine.getResult();
    // startTime −1, bpm 0 and int64 min for the timeline start are the no-position values.
    EXPECT_EQ (result.startTime, -1.0);
    EXPECT_EQ (result.bpm, 0.0);
    EXPECT_EQ (result.blocks, 10);
    EXPECT_EQ (result.blocksWithoutPosition, 10);
    EXPECT_EQ (result.timelineStartSamples, std::numeric_limits<juce::int64>::min());
    expectRecording (result, 0, 10 * blockSize);
}

TEST_F (MixvaneProcessor, PreviewReplacesTheOutputWhileTheEngineHearsTheInput)
{
    const auto previewFile = environment.temporaryFolder.getChildFile ("preview.wav");
    {
        // One second of a constant 0.25 on both channels, written as the preview file.
        juce::AudioBuffer<float> constant (2, 48000);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (constant.getWritePointer (channel), 0.25f, constant.getNumSamples());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (previewFile.createOutputStream().release(), sampleRate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (constant, 0, constant.getNumSamples());
    }

    processor.preview.load (previewFile);
    processor.preview.play();
    processor.engine.arm();

    // The preview is read ahead on its own thread; wait until its audio reaches the output.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int blocks = 0;

    // Each attempt processes one more block until the preview has reached both channels.
    const auto previewHeard = MessagePump::runUntil (
        [&]
        {
            TestSignal::fill (block, renderedFrames);
            processor.processBlock (block, midi);
            renderedFrames += blockSize;
            playHead.advance (blockSize);
            ++blocks;
            // Checks the last left sample and the first right sample of the block.
            return block.getSample (0, blockSize - 1) == 0.25f && block.getSample (1, 0) == 0.25f;
        });
    ASSERT_TRUE (previewHeard);

    processor.preview.stop();
    processor.engine.requestStop();
    ASSERT_TRUE (waitForState (CaptureEngine::finished));
    // The engine recorded the test signal it was given, not the preview that replaced the output.
    expectRecording (processor.engine.getResult(), 0, (juce::int64) blocks * blockSize);
}

TEST (MixvaneProcessorLayouts, AcceptsMatchingMonoOrStereoOnly)
{
    const ProcessorRig rig;
    expectMatchingMonoOrStereoLayoutsOnly (rig.processor);
}

namespace
{
    // Counts the per-thread entries Linux lists under /proc/self/task.
    int countThreads()
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }
} // namespace

// Hosts build instances only to scan them, load a project or copy a track.
TEST (MixvaneProcessorLifetime, ConstructionAndDestructionStartNoThreadAndCallNoService)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer starts a thread of its own while the test counts";
#endif

    FakeVelmoraService service;
    MemoryCredentialStore credentials;
    const TestEnvironment environment;
    // Counted before construction, so the test sees any thread the processor starts.
    const auto before = countThreads();

    {
        const AudioPluginAudioProcessor processor (environment, ServiceTest::settingsFor (service), credentials);
        EXPECT_EQ (countThreads(), before);
        // The network pool is still unstarted after construction.
        EXPECT_FALSE (processor.pool.hasStarted());
    }

    EXPECT_EQ (countThreads(), before);
    EXPECT_TRUE (service.getRequests().empty());
}

TEST (MixvaneProcessorLifetime, FirstServiceCallStartsTheNetworkPool)
{
    FakeVelmoraService service;
    FakeVelmoraService::Reply answer;
    // A latest version of 9.0.0 must come back as updateAvailable.
    answer.body = R"({"result":{"latestVersion":"9.0.0","minSupportedVersion":"0.1"}})";
    service.setDefaultReply ("/functions/pluginUpdateInfo", answer);

    MemoryCredentialStore credentials;
    const TestEnvironment environment;
    AudioPluginAudioProcessor processor (environment, ServiceTest::settingsFor (service), credentials);

    std::optional<UpdateCheck::Info> verdict;
    processor.updateCheck.check ([&verdict] (const UpdateCheck::Info& info) { verdict = info; });

    // The pool starts as soon as check is called, before any reply.
    EXPECT_TRUE (processor.pool.hasStarted());
    ASSERT_TRUE (MessagePump::runUntil ([&verdict] { return verdict.has_value(); }));
    EXPECT_EQ (verdict->status, UpdateCheck::Info::updateAvailable);
    EXPECT_EQ (service.getRequestCount ("/functions/pluginUpdateInfo"), 1);
}

// The captures folder is read at the first tick, not while a host merely builds the instance.
TEST (MixvaneProcessorLifetime, OldCapturesAreCleanedAtTheFirstTick)
{
    const TestEnvironment environment;
    const auto bounce =
        environment.folders.getCapturesFolder().getChildFile ("Velmora Mixvane 2025-12-30 01-02-03.wav");
    ASSERT_TRUE (bounce.create().wasOk());
    // Last modified 73 hours before the fake clock's now: 73 × 3,600,000 ms.
    ASSERT_TRUE (bounce.setLastModificationTime (juce::Time (environment.clock.currentTimeMillis() - 73 * 3600000LL)));

    MemoryCredentialStore credentials;
    const AudioPluginAudioProcessor processor (environment, ProcessorRig::unreachableService(), credentials);
    // Construction alone leaves the file in place.
    EXPECT_TRUE (bounce.existsAsFile());

    // Pumping messages lets the first tick run, and the old bounce is removed.
    EXPECT_TRUE (MessagePump::runUntil ([&bounce] { return ! bounce.existsAsFile(); }));
}

namespace
{
    enum class NetworkJob
    {
        call,
        picture,
        updateCheck
    };

    using JobOrder = std::array<NetworkJob, 3>;

    class ProcessorRemovedDuringStalledExchanges : public testing::TestWithParam<JobOrder>
    {
    };

    // Names each case by its last job, the one left queued. For example, {call, picture,
    // updateCheck} gives "UpdateCheckQueued". The enum's value indexes names in declaration order.
    std::string queuedJobName (const testing::TestParamInfo<JobOrder>& info)
    {
        static constexpr std::array<const char*, 3> names { "Call", "Picture", "UpdateCheck" };
        return std::string (names[(size_t) info.param.back()]) + "Queued";
    }
} // namespace

// The pool runs two jobs at once, so each order leaves a different job waiting in the queue while the
// other two are stalled mid-exchange.
TEST_P (ProcessorRemovedDuringStalledExchanges, DestructorReturnsWithinTwoSeconds)
{
    FakeVelmoraService service;
    FakeVelmoraService::Reply silence;
    // The service never answers, so exchanges stay open until they are stopped.
    silence.behaviour = FakeVelmoraService::Behaviour::noAnswer;

    for (const auto* path : { "/functions/pluginAccount", "/functions/pluginUpdateInfo", "/picture.png" })
        service.setDefaultReply (path, silence);

    // The production time-out, so only a stop can end the exchanges in time.
    const auto base = service.getBaseUrl();
    const auto settings =
        ServiceSettings::create ("velmora-test", base + "/functions/", "TestKey0123456789abcdefghijklmnopqrstuv",
                                 base + "/v1/accounts:signInWithCustomToken", base + "/v1/token",
                                 "https://velmora.test/plugin/download/windows");
    TestEnvironment environment;
    MemoryCredentialStore credentials;
    auto processor = std::make_unique<AudioPluginAudioProcessor> (environment, settings, credentials);

    // A session valid for one hour on the fake clock.
    processor->session.refreshToken = "refresh-token";
    processor->session.idToken = "id-token";
    processor->session.idTokenExpiry = environment.clock.currentTimeMillis() + 3600000;

    // Shared, since a result may still be delivered after the test has ended.
    const auto callbacks = std::make_shared<std::atomic<int>> (0);

    // Jobs are queued in the case's order; the pool runs the first two and holds the third.
    for (const auto job : GetParam())
    {
        if (job == NetworkJob::call)
            processor->client.call ("pluginAccount", {}, [callbacks] (const VelmoraApi::Result&) { ++*callbacks; });
        else if (job == NetworkJob::picture)
            processor->client.fetchImage (base + "/picture.png", [callbacks] (const juce::Image&) { ++*callbacks; });
        else
            processor->updateCheck.check ({});
    }

    // Exactly two requests reach the service, matching the two jobs the pool runs at once.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return service.getRequests().size() == 2; }));

    const auto started = juce::Time::getMillisecondCounter();
    processor.reset();
    // The destructor must return in under 2000 ms while both exchanges are stalled.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u);

    // A stopped client job still hands back its result; a queued one is dropped unrun.
    EXPECT_TRUE (MessagePump::runUntil ([&] { return callbacks->load() >= 1; }));
}

// The three orders rotate, so each job is queued last once.
INSTANTIATE_TEST_SUITE_P (QueuedLast, ProcessorRemovedDuringStalledExchanges,
                          testing::Values (JobOrder { NetworkJob::call, NetworkJob::picture, NetworkJob::updateCheck },
                                           JobOrder { NetworkJob::picture, NetworkJob::updateCheck, NetworkJob::call },
                                           JobOrder { NetworkJob::updateCheck, NetworkJob::call, NetworkJob::picture }),
                          queuedJobName);
