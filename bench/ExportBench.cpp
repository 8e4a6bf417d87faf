// A DAW's offline export of a five-minute song through our plug-ins (Velmora Lanecast on every track and
// Velmora Mixvane on the master, recording the bounce and its stems) against the same export through bare
// pass-through plug-ins. The renders alternate between the two, so that the machine's drift touches both
// alike, and every capture is compared frame for frame with what its plug-in received: a run that loses
// audio fails instead of reporting a time.

#include "bench/BarePassThroughProcessor.h"
#include "bench/DawExportHost.h"
#include "lanecast/LanecastProcessor.h"
#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "platform/SystemClock.h"
#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

namespace
{
    constexpr juce::int64 songFrames = 5 * 60 * 48000;
    constexpr int rendersEach = 3;
    constexpr int captureDeadlineMs = 120000;

    /** N bare pass-through processors on the tracks and one on the master. */
    class BarePlugins
    {
    public:
        BarePlugins (DawExportHost& host)
        {
            for (int index = 0; index <= host.getTrackCount(); ++index)
            {
                processors.push_back (std::make_unique<BarePassThroughProcessor>());
                host.preparePlugin (*processors.back());
            }
        }

        std::vector<juce::AudioProcessor*> getTrackPlugins() const
        {
            std::vector<juce::AudioProcessor*> tracks;

            for (size_t index = 1; index < processors.size(); ++index)
                tracks.push_back (processors[index].get());

            return tracks;
        }

        juce::AudioProcessor& getMasterPlugin() const { return *processors.front(); }

    private:
        std::vector<std::unique_ptr<BarePassThroughProcessor>> processors;
    };

    /** Our plug-ins in one DAW process, on the real clock, with their captures in a private folder. The
        bench plays the primary Mixvane instance's controller: it announces the next take in the link file
        and lets the Mixvane engine start by itself on the export, as automatic sending does.
    */
    class OurPlugins
    {
    public:
        OurPlugins (DawExportHost& hostToUse)
            : host (hostToUse)
        {
            host.preparePlugin (mix);

            for (int index = 0; index < host.getTrackCount(); ++index)
            {
                lanecasts.push_back (std::make_unique<LanecastProcessor> (environment));
                host.preparePlugin (*lanecasts.back());
            }
        }

        std::vector<juce::AudioProcessor*> getTrackPlugins() const
        {
            std::vector<juce::AudioProcessor*> tracks;

            for (const auto& lanecast : lanecasts)
                tracks.push_back (lanecast.get());

            return tracks;
        }

        juce::AudioProcessor& getMasterPlugin() { return mix; }

        /** Announces a new take and waits until every instance is ready to record it. */
        juce::String prepareExport()
        {
            auto* file = link->getView();

            if (file == nullptr)
                return "no link file";

            takeId = LanecastLink::newRandomId();
            LinkAtomic::exchange (file->header.primaryHeartbeatMs, LanecastLink::nowMs (clock));
            LinkAtomic::exchange (file->header.nextCaptureId, takeId);

            // The per-track instances claim their slots and aim at the announced take on their own ticks.
            const auto isReady = [] (const LanecastProcessor& lanecast)
            { return lanecast.engine.isAutoArmed() && lanecast.engine.state.load() == CaptureEngine::idle; };

            for (auto& lanecast : lanecasts)
            {
                lanecast->timerCallback();

                for (int tick = 0; tick < 10 && ! isReady (*lanecast); ++tick)
                    lanecast->timerCallback();

                if (! isReady (*lanecast))
                    return "a Lanecast instance did not get ready for the export";
            }

            mix.engine.setAutoArm (true);
            return {};
        }

        /** Waits for every capture to finish, compares each with its plug-in's input, then deletes them. */
        juce::String checkCaptures (const juce::File& mixdown, double& tailSeconds)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();

            if (! waitForCaptures())
                return "the captures did not finish";

            tailSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
            mix.engine.setAutoArm (false);

            std::vector<std::function<juce::String()>> checks;
            checks.push_back ([this, mixdown] { return checkCapture (mix.engine, mixdown, -1); });

            for (size_t index = 0; index < lanecasts.size(); ++index)
                checks.push_back ([this, index] { return checkCapture (lanecasts[index]->engine, {}, (int) index); });

            const auto problem = runInParallel (checks);

            mix.engine.acknowledgeResult (true);
            LanecastLink::getTakeFolder (folders, takeId).deleteRecursively();
            return problem;
        }

    private:
        bool waitForCaptures() const
        {
            const auto isDone = [] (const CaptureEngine& engine)
            {
                const auto state = engine.state.load();
                return state == CaptureEngine::finished || state == CaptureEngine::failed;
            };

            for (int waited = 0; waited < captureDeadlineMs; ++waited)
            {
                if (isDone (mix.engine) &&
                    std::all_of (lanecasts.begin(), lanecasts.end(),
                                 [&] (const auto& lanecast) { return isDone (lanecast->engine); }))
                    return true;

                juce::Thread::sleep (1);
            }

            return false;
        }

        // track -1 is the master, whose bounce must equal the host's own mixdown.
        juce::String checkCapture (const CaptureEngine& engine, const juce::File& mixdown, int track) const
        {
            const auto result = engine.getResult();
            const auto name = track < 0 ? juce::String ("the bounce") : "the stem of track " + juce::String (track + 1);

            if (result.error.isNotEmpty())
                return name + " failed: " + result.error;

            if (result.droppedAudio)
                return name + " dropped audio";

            if (result.samples != host.getSongFrames() || result.startTrimmed != 0)
                return name + " holds " + juce::String (result.samples) + " frames";

            if (track >= 0 && ! result.file.isAChildOf (LanecastLink::getTakeFolder (folders, takeId)))
                return name + " is not in the take's folder";

            const auto difference =
                track < 0 ? host.compareFiles (result.file, mixdown) : host.compareWithTrack (result.file, track);
            return difference.isEmpty() ? juce::String() : name + ": " + difference;
        }

        static juce::String runInParallel (const std::vector<std::function<juce::String()>>& checks)
        {
            std::vector<juce::String> problems (checks.size());
            std::atomic<size_t> next { 0 };
            std::vector<std::thread> threads;

            for (unsigned int thread = 0; thread < juce::jmax (1u, std::thread::hardware_concurrency()); ++thread)
                threads.emplace_back (
                    [&]
                    {
                        for (auto index = next++; index < checks.size(); index = next++)
                            problems[index] = checks[index]();
                    });

            for (auto& thread : threads)
                thread.join();

            for (const auto& problem : problems)
                if (problem.isNotEmpty())
                    return problem;

            return {};
        }

        DawExportHost& host;
        SystemClock clock;
        TemporaryFolder folder;
        TestFolders folders { folder.getFolder() };
        FakeHostIdentity hostIdentity;
        Environment environment { clock, folders, hostIdentity };
        FakeVelmoraService service { FakeVelmoraService::Options {} };
        MemoryCredentialStore credentials;
        AudioPluginAudioProcessor mix { environment, ServiceTest::settingsFor (service), credentials };
        std::vector<std::unique_ptr<LanecastProcessor>> lanecasts;
        std::shared_ptr<LanecastLink::Shared> link = LanecastLink::Shared::get (environment);
        juce::int64 takeId = 0;
    };

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }
} // namespace

// The time is the median of our renders; the bare renders' median, taken in turn with ours, is a counter
// that the goals compare it with.
static void exportThroughOurPlugins (benchmark::State& state)
{
    const auto trackCount = (int) state.range (0);
    DawExportHost host (trackCount, songFrames);
    BarePlugins bare (host);
    OurPlugins ours (host);
    TemporaryFolder exportFolder;
    const auto mixdown = exportFolder.getFolder().getChildFile ("Mixdown.wav");
    std::vector<double> bareSeconds, ourSeconds;
    double longestTail = 0.0;

    for (auto _ : state)
    {
        for (int render = 0; render < rendersEach; ++render)
        {
            bareSeconds.push_back (host.render (bare.getTrackPlugins(), bare.getMasterPlugin(), mixdown));

            if (const auto problem = ours.prepareExport(); problem.isNotEmpty())
            {
                state.SkipWithError (problem.toRawUTF8());
                return;
            }

            ourSeconds.push_back (host.render (ours.getTrackPlugins(), ours.getMasterPlugin(), mixdown));
            auto tail = 0.0;

            if (const auto problem = ours.checkCaptures (mixdown, tail); problem.isNotEmpty())
            {
                state.SkipWithError (problem.toRawUTF8());
                return;
            }

            longestTail = juce::jmax (longestTail, tail);
        }

        state.SetIterationTime (median (ourSeconds));
    }

    const auto bareMedian = median (bareSeconds);
    const auto blocks = (double) (songFrames / DawExportHost::blockSize);
    state.counters["bareNanoseconds"] = bareMedian * 1.0e9;
    state.counters["bareNanosecondsPerTrackBlock"] = bareMedian * 1.0e9 / (blocks * (trackCount + 1));
    state.counters["oursToBare"] = median (ourSeconds) / bareMedian;
    state.counters["longestCaptureTailMs"] = longestTail * 1000.0;
}

BENCHMARK (exportThroughOurPlugins)
    ->Arg (16)
    ->Arg (64)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (1);
