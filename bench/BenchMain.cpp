// Runs the benchmarks, then holds each speed goal against its reference measured in the same run: on a
// shared machine absolute times wander, ratios within one run much less.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace
{
    /** Shows the runs as the chosen format does, and keeps each one's real time per iteration in ns. */
    class RecordingReporter final : public benchmark::BenchmarkReporter
    {
    public:
        explicit RecordingReporter (benchmark::BenchmarkReporter& displayToUse)
            : display (displayToUse)
        {
        }

        bool ReportContext (const Context& context) override { return display.ReportContext (context); }

        void ReportRuns (const std::vector<Run>& runs) override
        {
            display.ReportRuns (runs);

            for (const auto& run : runs)
            {
                if (run.error_occurred)
                    continue;

                // Repeated benchmarks are held by their median; single ones by their one run.
                // Keyed by name and arguments alone, without the iteration and repetition settings.
                auto name = run.run_name.function_name;

                if (! run.run_name.args.empty())
                    name += "/" + run.run_name.args;

                if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                    nanoseconds[name] = toNanoseconds (run);
                else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                    nanoseconds[name] = toNanoseconds (run);
                else
                    continue;

                // A benchmark that measures its own reference reports it as a counter: "name.counter".
                for (const auto& [counterName, counter] : run.counters)
                    nanoseconds[name + "." + counterName] = counter.value;
            }
        }

        void Finalize() override { display.Finalize(); }

        std::optional<double> find (const std::string& name) const
        {
            if (const auto found = nanoseconds.find (name); found != nanoseconds.end())
                return found->second;

            return std::nullopt;
        }

    private:
        // Benchmarks that ask for real time (threads, files, sockets) or time themselves by it; the rest by
        // their CPU time, which another build on the same cores disturbs less.
        static double toNanoseconds (const Run& run)
        {
            const auto realTime = run.run_name.time_type == "real_time" || run.run_name.time_type == "manual_time";
            const auto time = realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            return time / benchmark::GetTimeUnitMultiplier (run.time_unit) * 1.0e9;
        }

        benchmark::BenchmarkReporter& display;
        std::map<std::string, double> nanoseconds;
    };

    /** One speed goal: the time of what we build against the time of its reference. */
    struct Goal
    {
        const char* measured;
        const char* reference;
        const char* meaning; // what the ratio says, for example "x the copy's time"
        bool higherIsFaster; // ratio = reference / measured (a speed) rather than measured / reference
        double bound;        // the ratio must stay at most this (times) or at least this (speeds)
    };

    const Goal goals[] = {
        { "processWhileCapturing", "plainCopyOfABlock", "x the copy's time", false, 2.0 },
        { "processWhileIdle", "plainCopyOfABlock", "x the copy's time", false, 1.0 },
        { "captureWriterThroughput", "juceThreadedWriterThroughput", "x JUCE's speed", true, 1.0 },
        { "StemsZip/5", "PlainCopy/5", "x the copy's speed", true, 0.7 },
        { "UploadBench/PresignedPut", "UploadBench/CurlTool", "x curl's speed", true, 0.9 },
        { "constructMixvaneProcessor", "constructPassThroughProcessor", "x the bare processor's time", false, 1.2 },
        { "constructLanecastProcessor", "constructPassThroughProcessor", "x the bare processor's time", false, 1.2 },
        { "readLargestAnswer", "juceParseLargestAnswer", "x JUCE's time", false, 1.0 },
        { "readProjectList", "juceParseProjectList", "x JUCE's time", false, 1.0 },
        { "readManyNamesAnswer", "readManyNamesAnswer.oneSecondNanoseconds", "x one second", false, 1.0 },
        { "applyLongCommentAnswer", "applyLongCommentAnswer.tenMillisecondsNanoseconds", "x 10 ms", false, 1.0 },
        { "applyManyCommentsAnswer", "applyManyCommentsAnswer.tenMillisecondsNanoseconds", "x 10 ms", false, 1.0 },
        { "openCaptureOfManyChunks", "openCaptureOfManyChunks.tenMillisecondsNanoseconds", "x 10 ms", false, 1.0 },
        { "exportThroughOurPlugins/16", "exportThroughOurPlugins/16.bareNanoseconds", "x the bare plug-ins' time",
          false, 1.3 },
        { "exportThroughOurPlugins/64", "exportThroughOurPlugins/64.bareNanoseconds", "x the bare plug-ins' time",
          false, 1.6 },
        { "exportThroughHostedPlugins/16", "exportThroughHostedPlugins/16.bareNanoseconds", "x the bare bundles' time",
          false, 1.3 },
        { "exportThroughHostedPlugins/64", "exportThroughHostedPlugins/64.bareNanoseconds", "x the bare bundles' time",
          false, 1.3 },
        { "exportThroughHostedPlugins/16.addedNanosecondsPerSample",
          "exportThroughHostedPlugins/16.plainCopyNanosecondsPerSample", "x the plain copy's time", false, 3.0 },
        { "exportThroughHostedPlugins/64.addedNanosecondsPerSample",
          "exportThroughHostedPlugins/64.plainCopyNanosecondsPerSample", "x the plain copy's time", false, 3.0 },
    };

    /** What a goal's measured part must do in any design, measured alone: shown beside the goals, never
        judged. A baseline above a goal's bound means that goal needs a different design, not faster code. */
    struct Baseline
    {
        const char* measured;
        const char* baseline;
        const char* meaning; // what the baseline does
    };

    const Baseline baselines[] = {
        { "processWhileCapturing", "plainCopyIntoAFifoSizedRing", "a plain copy into a ring as long as the FIFO" },
        { "constructLanecastProcessor", "constructBareProcessorWithTimers<1>",
          "the bare processor with a thread object and one timer" },
        { "constructMixvaneProcessor", "constructBareProcessorWithTimers<2>",
          "the bare processor with a thread object and two timers" },
        { "exportThroughHostedPlugins/16", "exportThroughHostedPlugins/16.bareWithCopyNanoseconds",
          "the bare bundles copying every track's block into a 3 s ring in the render" },
        { "exportThroughHostedPlugins/16", "exportThroughHostedPlugins/16.storageNanoseconds",
          "plain writes of the captures' bytes alone" },
        { "exportThroughHostedPlugins/64", "exportThroughHostedPlugins/64.bareWithCopyNanoseconds",
          "the bare bundles copying every track's block into a 3 s ring in the render" },
        { "exportThroughHostedPlugins/64", "exportThroughHostedPlugins/64.storageNanoseconds",
          "plain writes of the captures' bytes alone" },
    };

    std::string formatTime (double nanoseconds)
    {
        char text[32];

        if (nanoseconds >= 1.0e6)
            std::snprintf (text, sizeof (text), "%.1f ms", nanoseconds / 1.0e6);
        else if (nanoseconds >= 1.0e3)
            std::snprintf (text, sizeof (text), "%.2f us", nanoseconds / 1.0e3);
        else
            std::snprintf (text, sizeof (text), "%.1f ns", nanoseconds);

        return text;
    }

    // The goals go where they do not spoil a machine-readable format on standard output.
    void reportGoals (const RecordingReporter& recorded, std::FILE* out)
    {
        int held = 0, measured = 0;
        std::fprintf (out, "\nSpeed goals (ratios within this run, %u cores):\n", std::thread::hardware_concurrency());

        for (const auto& goal : goals)
        {
            const auto ours = recorded.find (goal.measured);
            const auto reference = recorded.find (goal.reference);

            if (! ours.has_value() || ! reference.has_value() || *ours <= 0.0)
            {
                std::fprintf (out, "  %-28s not measured in this run\n", goal.measured);
                continue;
            }

            ++measured;
            const auto ratio = goal.higherIsFaster ? *reference / *ours : *ours / *reference;
            const auto holds = goal.higherIsFaster ? ratio >= goal.bound : ratio <= goal.bound;
            held += holds ? 1 : 0;

            std::fprintf (out, "  %-28s %10s against %s %s: %.2f%s, goal %s %.1f: %s\n", goal.measured,
                          formatTime (*ours).c_str(), goal.reference, formatTime (*reference).c_str(), ratio,
                          goal.meaning, goal.higherIsFaster ? "at least" : "at most", goal.bound,
                          holds ? "holds" : "MISSED");
        }

        std::fprintf (out, "%d of %d goals hold (%d measured)\n", held, (int) std::size (goals), measured);
    }

    void reportBaselines (const RecordingReporter& recorded, std::FILE* out)
    {
        std::fprintf (out, "\nBaselines beside the goals (not judged):\n");

        for (const auto& baseline : baselines)
        {
            const auto goal = std::find_if (std::begin (goals), std::end (goals),
                                            [&] (const Goal& candidate)
                                            { return std::string (candidate.measured) == baseline.measured; });
            if (goal == std::end (goals))
                continue;

            const auto ours = recorded.find (baseline.measured);
            const auto base = recorded.find (baseline.baseline);
            const auto reference = recorded.find (goal->reference);

            if (! ours.has_value() || ! base.has_value() || ! reference.has_value() || *base <= 0.0)
                continue;

            std::fprintf (out, "  %-28s %s: %.2f%s; ours is %.2fx that\n", baseline.measured, baseline.meaning,
                          *base / *reference, goal->meaning, *ours / *base);
        }
    }

    bool asksForMachineFormat (int argc, char** argv)
    {
        for (int index = 1; index < argc; ++index)
        {
            const std::string argument (argv[index]);
            const std::string option ("--benchmark_format=");

            if (argument.rfind (option, 0) == 0 && argument != option + "console")
                return true;
        }

        return false;
    }
} // namespace

int main (int argc, char** argv)
{
    const auto machineFormat = asksForMachineFormat (argc, argv);
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // Processors and message-thread objects expect an initialised JUCE, as in a host.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    std::unique_ptr<benchmark::BenchmarkReporter> display (benchmark::CreateDefaultDisplayReporter());
    RecordingReporter recorder (*display);
    benchmark::RunSpecifiedBenchmarks (&recorder);
    benchmark::Shutdown();

    std::fflush (stdout);
    reportGoals (recorder, machineFormat ? stderr : stdout);
    reportBaselines (recorder, machineFormat ? stderr : stdout);
    return 0;
}
