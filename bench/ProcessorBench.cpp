// Constructing and destroying each processor, as a host does when it scans, loads a project or copies a
// track, against a bare JUCE pass-through processor. Each run also checks what a construction may leave
// behind: no request to the service, no thread still running, and no file but the link.

#include "bench/BarePassThroughProcessor.h"
#include "lanecast/LanecastProcessor.h"
#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
    struct IdleThread final : public juce::Thread
    {
        IdleThread()
            : juce::Thread ("Idle writer")
        {
        }
        void run() override {}
    };

    struct IdleTimer final : public juce::Timer
    {
        IdleTimer() { startTimer (500); }
        ~IdleTimer() override { stopTimer(); }
        void timerCallback() override {}
    };

    /** The bare processor plus what each of ours must own from its construction on: the capture
        engine's thread object (not started) and the timers that run its ticks. */
    template <size_t timerCount>
    struct BareProcessorWithTimers
    {
        BarePassThroughProcessor processor;
        IdleThread writer;
        std::array<IdleTimer, timerCount> timers;
    };

    int countThreads()
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    // Every file under the environment's root, outside the link folder.
    int countFilesBesidesTheLink (const TestEnvironment& environment)
    {
        const auto root = environment.temporaryFolder.getFolder();
        const auto linkFolder = environment.folders.getLinkFolder();
        int count = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
            if (! entry.getFile().isAChildOf (linkFolder))
                ++count;

        return count;
    }

    /** Runs the construction loop and fails the benchmark when anything stays behind. */
    template <typename MakeProcessor>
    void measureConstruction (benchmark::State& state, TestEnvironment& environment, const FakeVelmoraService* service,
                              MakeProcessor&& makeProcessor)
    {
        // One instance stays for the whole run, as in a host with the plug-in already on another track:
        // what a process sets up once (JUCE's singletons, the shared link file) is not counted.
        const auto threadsBefore = countThreads();
        auto first = makeProcessor();

        for (auto _ : state)
            makeProcessor().reset();

        first.reset();

        // Threads may take a moment to leave after their owner's destructor has returned.
        for (int attempt = 0; attempt < 200 && countThreads() > threadsBefore; ++attempt)
            juce::Thread::sleep (5);

        if (countThreads() > threadsBefore)
            state.SkipWithError ("a thread was left running");
        else if (countFilesBesidesTheLink (environment) > 0)
            state.SkipWithError ("a file besides the link was left behind");
        else if (service != nullptr && ! service->getRequests().empty())
            state.SkipWithError ("the service was called");
    }
} // namespace

static void constructPassThroughProcessor (benchmark::State& state)
{
    TestEnvironment environment;
    measureConstruction (state, environment, nullptr, [] { return std::make_unique<BarePassThroughProcessor>(); });
}

// The baselines of the two below: Lanecast runs one timer, Mixvane two (its processor and its controller).
template <size_t timerCount>
static void constructBareProcessorWithTimers (benchmark::State& state)
{
    TestEnvironment environment;
    measureConstruction (state, environment, nullptr,
                         [] { return std::make_unique<BareProcessorWithTimers<timerCount>>(); });
}

static void constructMixvaneProcessor (benchmark::State& state)
{
    TestEnvironment environment;
    FakeVelmoraService service (FakeVelmoraService::Options {});
    MemoryCredentialStore credentials;
    const auto settings = ServiceTest::settingsFor (service);

    measureConstruction (state, environment, &service,
                         [&]
                         { return std::make_unique<AudioPluginAudioProcessor> (environment, settings, credentials); });
}

static void constructLanecastProcessor (benchmark::State& state)
{
    TestEnvironment environment;
    measureConstruction (state, environment, nullptr,
                         [&] { return std::make_unique<LanecastProcessor> (environment); });
}

BENCHMARK (constructPassThroughProcessor)->Unit (benchmark::kMicrosecond)->UseRealTime()->MinTime (0.2);
BENCHMARK (constructBareProcessorWithTimers<1>)->Unit (benchmark::kMicrosecond)->UseRealTime()->MinTime (0.2);
BENCHMARK (constructBareProcessorWithTimers<2>)->Unit (benchmark::kMicrosecond)->UseRealTime()->MinTime (0.2);
BENCHMARK (constructMixvaneProcessor)->Unit (benchmark::kMicrosecond)->UseRealTime()->MinTime (0.2);
BENCHMARK (constructLanecastProcessor)->Unit (benchmark::kMicrosecond)->UseRealTime()->MinTime (0.2);
