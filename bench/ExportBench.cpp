// A DAW's offline export of a five-minute song through our plug-ins (Velmora Lanecast on every track and
// Velmora Mixvane on the master, recording the bounce and its stems) against the same export through bare
// pass-through plug-ins. The renders alternate between the two, so that the machine's drift touches both
// alike, and every capture is compared frame for frame with what its plug-in received: a run that loses
// audio fails instead of reporting a time.
//
// Two settings: a DAW model, in which the processors are built into this program and the host reads,
// meters, mixes and writes as a DAW does; and the built bundles loaded through JUCE's VST3 hosting with the
// track audio prepared before the clock and the master written to nothing, so that what is left in the
// loop is the hosting itself and what the plug-ins do per block.

#include "bench/BarePassThroughProcessor.h"
#include "bench/DawExportHost.h"
#include "lanecast/LanecastProcessor.h"
#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "platform/SystemClock.h"
#include "shared/link/LanecastLink.h"
#include "shared/link/LanecastLinkMixSide.h"
#include "shared/link/LinkAtomic.h"
#include "shared/link/LinkFile.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace
{
    /** Calls work (index) for every index below count, on as many threads, each taking the next index. */
    void forEachInParallel (size_t count, unsigned int threadCount, const std::function<void (size_t)>& work)
    {
        std::atomic<size_t> next { 0 };
        std::vector<std::thread> threads;

        for (unsigned int thread = 0; thread < threadCount; ++thread)
            threads.emplace_back (
                [&]
                {
                    for (auto index = next++; index < count; index = next++)
                        work (index);
                });

        for (auto& thread : threads)
            thread.join();
    }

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
            { return lanecast.engine.isAutoArmed() && lanecast.engine.getState() == CaptureEngine::idle; };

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
                const auto state = engine.getState();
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
            forEachInParallel (checks.size(), juce::jmax (1u, std::thread::hardware_concurrency()),
                               [&] (size_t index) { problems[index] = checks[index](); });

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

    // The plain copy's rings are as long as Lanecast's capture FIFO.
    constexpr double lanecastFifoSeconds = 3.0;

    /** Built bundles loaded through JUCE's VST3 hosting, one on each track and one on the master. */
    class HostedPlugins
    {
    public:
        juce::String load (const juce::File& trackBundle, const juce::File& masterBundle, DawExportHost& host)
        {
            master = loadOne (masterBundle, host);

            for (int index = 0; index < host.getTrackCount() && error.isEmpty(); ++index)
            {
                tracks.push_back (loadOne (trackBundle, host));

                if (tracks.back() != nullptr)
                {
                    juce::AudioProcessor::TrackProperties properties;
                    properties.name = getTrackName (index);
                    tracks.back()->updateTrackProperties (properties);
                }
            }

            return error;
        }

        void unload()
        {
            tracks.clear();
            master.reset();
        }

        std::vector<juce::AudioProcessor*> getTrackPlugins() const
        {
            std::vector<juce::AudioProcessor*> processors;

            for (const auto& track : tracks)
                processors.push_back (track.get());

            return processors;
        }

        juce::AudioProcessor& getMasterPlugin() const { return *master; }

        static juce::String getTrackName (int index) { return "Track " + juce::String (index + 1); }

    private:
        std::unique_ptr<juce::AudioPluginInstance> loadOne (const juce::File& bundle, DawExportHost& host)
        {
            auto instance = pluginHost.load (bundle, DawExportHost::sampleRate, DawExportHost::blockSize);

            if (instance == nullptr)
                error = pluginHost.getError();
            else
                host.preparePlugin (*instance);

            return instance;
        }

        PluginHost pluginHost;
        std::unique_ptr<juce::AudioPluginInstance> master;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> tracks;
        juce::String error;
    };

    /** The side of the hosted setting that a DAW process shares with the plug-ins it loaded: private system
        folders, the link file, and the primary Mixvane instance's part in it, which the bench plays from its
        own mix entry (claimed before any plug-in loads, so it stays primary), beating on a thread of its own.
        The hosted Lanecast instances claim their slots and follow its announced takes on their own timers;
        each stem is compared frame for frame with its track once its slot reports it done.
    */
    class HostedSession
    {
    public:
        HostedSession()
        {
            beating = std::thread (
                [this]
                {
                    while (! stopBeating.wait (250))
                        mixSide->heartbeat();
                });
        }

        ~HostedSession()
        {
            stopBeating.signal();
            beating.join();
        }

        juce::String getProblem() const
        {
            if (const auto inEffect = folders.isInEffect(); ! inEffect)
                return inEffect.message();

            return file() == nullptr ? juce::String ("no link file") : juce::String();
        }

        /** Waits until every track's instance owns a slot that shows its name, and keeps their order. */
        juce::String findSlots (int trackCount)
        {
            const auto found = MessagePump::runUntil (
                [&]
                {
                    slots.assign ((size_t) trackCount, -1);

                    for (int index = 0; index < LinkFile::numSlots; ++index)
                    {
                        auto& slot = file()->slots[index];
                        const auto name = LanecastLink::readText (slot.trackName);

                        for (int track = 0; track < trackCount; ++track)
                            if (LinkAtomic::load (slot.ownerId) != 0 && name == HostedPlugins::getTrackName (track))
                                slots[(size_t) track] = index;
                    }

                    return std::find (slots.begin(), slots.end(), -1) == slots.end();
                });

            return found ? juce::String() : "the hosted Lanecast instances did not all claim a slot";
        }

        /** Announces a new take and waits until every track's instance has run a whole tick since. */
        juce::String prepareExport()
        {
            takeId = LanecastLink::newRandomId();
            LinkAtomic::exchange (file()->header.nextCaptureId, takeId);

            // A tick stamps its slot's heartbeat first: a second stamp after the announcement means a whole
            // tick has followed it.
            const auto announced = LanecastLink::nowMs (environment.clock);
            std::vector<juce::int64> firstBeats (slots.size(), 0);

            const auto followed = MessagePump::runUntil (
                [&]
                {
                    auto all = true;

                    for (size_t track = 0; track < slots.size(); ++track)
                    {
                        const auto beat = LinkAtomic::load (file()->slots[slots[track]].heartbeatMs);

                        if (firstBeats[track] == 0 && beat > announced)
                            firstBeats[track] = beat;

                        all = all && firstBeats[track] != 0 && beat > firstBeats[track];
                    }

                    return all;
                });

            return followed ? juce::String() : "the hosted Lanecast instances stopped ticking";
        }

        /** Waits for every stem of the take, compares each with its track, then deletes the take. */
        juce::String checkStems (const DawExportHost& host)
        {
            const auto finished = MessagePump::runUntil (
                [&]
                {
                    for (const auto index : slots)
                    {
                        const auto& slot = file()->slots[index];
                        const auto status = LinkAtomic::load (slot.status);

                        if (LinkAtomic::load (slot.captureId) != takeId ||
                            (status != linkSlotDone && status != linkSlotFailed))
                            return false;
                    }

                    return true;
                },
                captureDeadlineMs);

            if (! finished)
                return "the hosted stems did not finish";

            juce::String problem;

            for (size_t track = 0; track < slots.size() && problem.isEmpty(); ++track)
            {
                if (LinkAtomic::load (file()->slots[slots[track]].status) != linkSlotDone)
                    problem = "the hosted stem of track " + juce::String ((int) track + 1) + " failed";
                else if (const auto difference = host.compareWithTrack (
                             LanecastLink::getSlotFile (environment.folders, takeId, slots[track]), (int) track);
                         difference.isNotEmpty())
                    problem = "the hosted stem of track " + juce::String ((int) track + 1) + ": " + difference;
            }

            LanecastLink::getTakeFolder (environment.folders, takeId).deleteRecursively();
            return problem;
        }

    private:
        LinkFile* file() const { return mixSide->getView(); }

        PrivateSystemFolders folders;
        const Environment& environment = Environment::system();
        std::unique_ptr<LanecastLink::MixSide> mixSide = std::make_unique<LanecastLink::MixSide> (environment);
        juce::WaitableEvent stopBeating;
        std::thread beating;
        std::vector<int> slots;
        juce::int64 takeId = 0;
    };

    /** What storing the captures costs by itself: as many files as the tracks, each as long as a track's 24-bit
        stereo capture, written with large plain writes by a thread per core but one into a folder beside the
        captures, then deleted. Returns the wall time in seconds.
    */
    double writeCaptureSizedFiles (int files, juce::int64 bytesEach)
    {
        TemporaryFolder folder;
        std::vector<char> chunk ((size_t) 1 << 20, 0x5a);
        const auto start = juce::Time::getMillisecondCounterHiRes();

        forEachInParallel ((size_t) files, juce::jmax (2u, std::thread::hardware_concurrency()) - 1,
                           [&] (size_t index)
                           {
                               juce::FileOutputStream stream (
                                   folder.getFolder().getChildFile (juce::String ((int) index) + ".raw"));

                               for (auto left = bytesEach; left > 0 && stream.openedOk();
                                    left -= (juce::int64) chunk.size())
                                   stream.write (chunk.data(), (size_t) juce::jmin (left, (juce::int64) chunk.size()));
                           });

        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }

    double loadAverage()
    {
        double averages[1] = {};
        return getloadavg (averages, 1) == 1 ? averages[0] : -1.0;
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

// The built bundles through JUCE's VST3 hosting, against bare pass-through bundles through the same wrapper
// in the same places, and a plain copy of every track's blocks into rings as long as Lanecast's FIFO: the
// least that any plug-in recording its track adds. Our time is the median of our renders; the others are
// counters that the goals compare it with.
static void exportThroughHostedPlugins (benchmark::State& state)
{
    const auto trackCount = (int) state.range (0);
    DawExportHost host (trackCount, songFrames);
    HostedSession session;
    HostedPlugins bare, ours;

    const auto problem = [&]() -> juce::String
    {
        if (auto sessionProblem = session.getProblem(); sessionProblem.isNotEmpty())
            return sessionProblem;

        if (auto loadProblem = bare.load (juce::File (VELMORA_BARE_BUNDLE), juce::File (VELMORA_BARE_BUNDLE), host);
            loadProblem.isNotEmpty())
            return loadProblem;

        if (auto loadProblem =
                ours.load (juce::File (VELMORA_LANECAST_BUNDLE), juce::File (VELMORA_MIXVANE_BUNDLE), host);
            loadProblem.isNotEmpty())
            return loadProblem;

        return session.findSlots (trackCount);
    }();

    if (problem.isNotEmpty())
    {
        state.SkipWithError (problem.toRawUTF8());
        return;
    }

    std::vector<double> bareSeconds, ourSeconds, copySeconds, bareWithCopySeconds, storageSeconds;
    std::vector<DawExportHost::RenderThreadUse> ourThreadUse;
    const auto captureBytes = songFrames * 2 * 3; // a stereo capture of 24-bit samples

    for (auto _ : state)
    {
        for (int render = 0; render < rendersEach; ++render)
        {
            bareSeconds.push_back (host.renderPrepared (bare.getTrackPlugins(), bare.getMasterPlugin()));
            bareWithCopySeconds.push_back (
                host.renderPrepared (bare.getTrackPlugins(), bare.getMasterPlugin(), lanecastFifoSeconds));

            if (const auto prepareProblem = session.prepareExport(); prepareProblem.isNotEmpty())
            {
                state.SkipWithError (prepareProblem.toRawUTF8());
                return;
            }

            ourSeconds.push_back (host.renderPrepared (ours.getTrackPlugins(), ours.getMasterPlugin()));
            ourThreadUse.push_back (host.getLastRenderThreadUse());

            if (const auto stemsProblem = session.checkStems (host); stemsProblem.isNotEmpty())
            {
                state.SkipWithError (stemsProblem.toRawUTF8());
                return;
            }

            copySeconds.push_back (host.copyIntoRings (lanecastFifoSeconds, 0.0));
            storageSeconds.push_back (writeCaptureSizedFiles (trackCount, captureBytes));
        }

        state.SetIterationTime (median (ourSeconds));
    }

    ours.unload();
    bare.unload();

    const auto bareMedian = median (bareSeconds);
    const auto added = median (ourSeconds) - bareMedian;
    const auto copied = median (copySeconds);
    const auto instanceFrames = (double) songFrames * (trackCount + 1);
    const auto trackFrames = (double) songFrames * trackCount;

    state.counters["bareNanoseconds"] = bareMedian * 1.0e9;
    state.counters["oursToBare"] = median (ourSeconds) / bareMedian;
    state.counters["plainCopyNanoseconds"] = copied * 1.0e9;
    state.counters["addedNanosecondsPerSample"] = added * 1.0e9 / instanceFrames;
    state.counters["plainCopyNanosecondsPerSample"] = copied * 1.0e9 / trackFrames;
    state.counters["addedToPlainCopy"] = (added / instanceFrames) / (copied / trackFrames);
    state.counters["loadAverage"] = loadAverage();

    // What no recording plug-in escapes on this machine: copying every block inside the render, and storing
    // the captures' bytes at the render's pace.
    state.counters["bareWithCopyNanoseconds"] = median (bareWithCopySeconds) * 1.0e9;
    state.counters["storageNanoseconds"] = median (storageSeconds) * 1.0e9;
    state.counters["capturedMegabytesPerSecond"] = (double) (captureBytes * trackCount) / median (ourSeconds) / 1.0e6;

    // Where our renders' time went: the render thread's own work, and how often it was off its core.
    const auto ourMedian = median (ourSeconds);
    const auto medianRender =
        std::min_element (ourSeconds.begin(), ourSeconds.end(),
                          [&] (double a, double b) { return std::abs (a - ourMedian) < std::abs (b - ourMedian); });
    const auto& use = ourThreadUse[(size_t) std::distance (ourSeconds.begin(), medianRender)];
    state.counters["ourRenderThreadCpuShare"] = use.cpuSeconds / ourMedian;
    state.counters["ourRenderThreadWaits"] = (double) use.waits;
    state.counters["ourRenderThreadPreemptions"] = (double) use.preemptions;
}

BENCHMARK (exportThroughHostedPlugins)
    ->Arg (16)
    ->Arg (64)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (1);
