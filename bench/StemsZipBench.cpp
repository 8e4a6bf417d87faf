/*
 * Times the stems ZIP and its two baselines over WAV sets built once per length and cached for the
 * process, so every benchmark of a length reads the same eight files. stemsOf writes the noise
 * stems and fills the upload plan. Each benchmark repeats its job three times and calls
 * removeOutputs with the clock paused, so each round starts from the same folder. StemsZip also
 * resets the kernel's peak before each build and keeps the largest peak it sees.
 */
#include "mixvane/stems/StemArchive.h"
#include "tests/support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <fstream>
#include <map>

// Building the stems ZIP of eight stereo 24-bit stems, against `zip -0` of the same WAVs and a plain copy
// of their bytes. Peak memory is measured per run (the high-water mark is reset first): it must stay the
// same for 1-minute and 5-minute stems, since nothing is held in memory whole.
namespace
{
    constexpr int stemCount = 8;
    constexpr double sampleRate = 48000.0;

    struct StemSet
    {
        TemporaryFolder folder;
        StemUploadPlan plan;
        juce::int64 wavBytes = 0;
    };

    // Streams seeded noise into a 24-bit stereo WAV one 65,536-frame block at a time, so a stem of
    // any length needs only one block of memory; 1 minute (2,880,000 frames) is 43 full blocks and
    // a last one of 61,952 frames.
    void writeNoiseStem (const juce::File& file, juce::int64 frames, juce::Random& random)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
        // The writer now owns the stream; the writer is destroyed on return, which closes the file
        // before stemsOf reads its size.
        stream.release();

        juce::AudioBuffer<float> block (2, 65536);

        for (juce::int64 done = 0; done < frames; done += block.getNumSamples())
        {
            const auto count = (int) std::min<juce::int64> (block.getNumSamples(), frames - done);

            for (int channel = 0; channel < 2; ++channel)
                for (int sample = 0; sample < count; ++sample)
                    block.setSample (channel, sample, random.nextFloat() * 1.6f - 0.8f);

            writer->writeFromAudioSampleBuffer (block, 0, count);
        }
    }

    StemSet& stemsOf (int minutes)
    {
        // One set per length, built on first use and kept for the process. The Random seeded by
        // the length gives the same noise on every run, and sharing it across the eight stems
        // makes each stem different.
        static std::map<int, std::unique_ptr<StemSet>> sets;
        auto& set = sets[minutes];

        if (set == nullptr)
        {
            set = std::make_unique<StemSet>();
            juce::Random random (minutes);
            // 5 minutes gives 14,400,000 frames.
            const auto frames = (juce::int64) (minutes * 60 * sampleRate);

            for (int index = 0; index < stemCount; ++index)
            {
                const auto file = set->folder.getChildFile ("slot-" + juce::String (index) + ".wav");
                writeNoiseStem (file, frames, random);
                set->wavBytes += file.getSize();
                set->plan.stems.push_back ({ file, "Stem " + juce::String (index + 1), 0, {} });
            }

            set->plan.timelineStartSamples = 0;
            set->plan.samples = frames;
            set->plan.zipName = "Bench stems";
            set->plan.zipFile = set->folder.getChildFile ("Bench stems.zip");
        }

        return *set;
    }

    // Peak resident memory since the last reset, in MiB.
    double peakResidentMiB()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;

        // VmHWM is given in kB; the prefix test finds its line and stod reads the number before
        // the unit. The result is 0 when the line is absent.
        while (std::getline (status, line))
            if (line.rfind ("VmHWM:", 0) == 0)
                return std::stod (line.substr (6)) / 1024.0;

        return 0.0;
    }

    void resetPeakResident()
    {
        // Writing 5 to clear_refs sets VmHWM back to the current resident size, so the next
        // reading covers this build only.
        std::ofstream ("/proc/self/clear_refs") << "5";
    }

    // Deletes what any of the three benchmarks writes, so the next round finds only the stems.
    void removeOutputs (const StemSet& set)
    {
        set.plan.zipFile.deleteFile();
        set.folder.getChildFile ("zip-0.zip").deleteFile();
        set.folder.getChildFile ("copies").deleteRecursively();
    }
} // namespace

static void StemsZip (benchmark::State& state)
{
    auto& set = stemsOf ((int) state.range (0));
    double peak = 0.0, before = 0.0;

    for (auto _ : state)
    {
        resetPeakResident();
        // Read right after the reset, this is the resident size when the build starts; only the
        // last round's value is reported.
        before = peakResidentMiB();
        const auto result = buildStemArchive (set.plan, {});
        peak = std::max (peak, peakResidentMiB());

        if (result.error.isNotEmpty())
            state.SkipWithError (result.error.toRawUTF8());

        state.PauseTiming();
        removeOutputs (set);
        state.ResumeTiming();
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * set.wavBytes);
    state.counters["peakRssMiB"] = peak;
    state.counters["rssBeforeMiB"] = before;
}

static void ZipStoredByZipTool (benchmark::State& state)
{
    auto& set = stemsOf ((int) state.range (0));
    // Built once: -0 stores without compressing, -j keeps only the file names and -q silences
    // output; the stems follow the archive's path.
    juce::StringArray command { "zip", "-0", "-q", "-j", set.folder.getChildFile ("zip-0.zip").getFullPathName() };

    for (const auto& stem : set.plan.stems)
        command.add (stem.wavFile.getFullPathName());

    for (auto _ : state)
    {
        juce::ChildProcess zip;

        // The benchmark fails if zip does not start, runs past the 600,000 ms bound or exits
        // non-zero.
        if (! zip.start (command, 0) || ! zip.waitForProcessToFinish (600000) || zip.getExitCode() != 0)
            state.SkipWithError ("zip -0 failed");

        state.PauseTiming();
        removeOutputs (set);
        state.ResumeTiming();
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * set.wavBytes);
}

static void PlainCopy (benchmark::State& state)
{
    auto& set = stemsOf ((int) state.range (0));
    const auto copies = set.folder.getChildFile ("copies");

    for (auto _ : state)
    {
        // Recreated each round, because removeOutputs deletes the folder.
        copies.createDirectory();

        for (const auto& stem : set.plan.stems)
            if (! stem.wavFile.copyFileTo (copies.getChildFile (stem.wavFile.getFileName())))
                state.SkipWithError ("copy failed");

        state.PauseTiming();
        removeOutputs (set);
        state.ResumeTiming();
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * set.wavBytes);
}

// The argument is the stem length in minutes; the baselines run only the 5-minute set.
BENCHMARK (StemsZip)->Arg (1)->Arg (5)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (ZipStoredByZipTool)->Arg (5)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (PlainCopy)->Arg (5)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
