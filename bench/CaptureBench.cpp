// The capture engine's cost on the audio thread, and how fast its writer empties the FIFO to disk.

#include "shared/capture/CaptureEngine.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double benchSampleRate = 48000.0;
    constexpr int blockFrames = 512;
    constexpr int secondsWritten = 60;
    constexpr int blocksWritten = secondsWritten * (int) benchSampleRate / blockFrames;

    juce::AudioBuffer<float> makeNoiseBlock()
    {
        juce::Random random (42);
        juce::AudioBuffer<float> block (2, blockFrames);

        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < blockFrames; ++frame)
                block.setSample (channel, frame, random.nextFloat() * 1.6f - 0.8f);

        return block;
    }

    bool waitForState (const CaptureEngine& engine, int wanted)
    {
        for (int attempt = 0; attempt < 60000; ++attempt)
        {
            if (engine.getState() == wanted)
                return true;

            juce::Thread::sleep (1);
        }

        return false;
    }

    void processBlock (CaptureEngine& engine, const juce::AudioBuffer<float>& block, bool playing, bool offline,
                       juce::int64 position)
    {
        engine.process (block, playing, offline, -1.0, position, std::numeric_limits<double>::quiet_NaN(), 0.0);
    }
} // namespace

// What any pass-through plug-in pays for touching the block once.
static void plainCopyOfABlock (benchmark::State& state)
{
    const auto input = makeNoiseBlock();
    juce::AudioBuffer<float> output (2, blockFrames);

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, 0, input, channel, 0, blockFrames);

        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
}

BENCHMARK (plainCopyOfABlock);

// A 60-second FIFO holds every block of a run, so the push path is measured, not the drop path.
constexpr double capturingFifoSeconds = 60.0;

static void processWhileCapturing (benchmark::State& state)
{
    TestEnvironment test;
    CaptureEngine engine (capturingFifoSeconds, test);
    engine.prepare (benchSampleRate, 2);
    engine.arm();

    const auto block = makeNoiseBlock();
    juce::int64 position = 0;

    for (auto _ : state)
    {
        processBlock (engine, block, true, false, position);
        position += blockFrames;
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
    state.counters["pushedShare"] = (double) engine.getSamplesPushed() / (double) position;

    engine.requestStop();
    waitForState (engine, CaptureEngine::finished);
}

BENCHMARK (processWhileCapturing)->Iterations (5000)->Repetitions (5)->ReportAggregatesOnly (true);

// The same blocks copied, one after another, into a ring as long as the FIFO above: far larger than the
// core's caches, so each block goes out to memory, as every block of a capture must.
static void plainCopyIntoAFifoSizedRing (benchmark::State& state)
{
    const auto input = makeNoiseBlock();
    juce::AudioBuffer<float> ring (2, (int) (benchSampleRate * capturingFifoSeconds));
    ring.clear(); // every page touched before the timing starts, as the engine's FIFO is
    int position = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            ring.copyFrom (channel, position, input, channel, 0, blockFrames);

        position = position + 2 * blockFrames <= ring.getNumSamples() ? position + blockFrames : 0;
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
}

BENCHMARK (plainCopyIntoAFifoSizedRing)->Iterations (5000)->Repetitions (5)->ReportAggregatesOnly (true);

// An instance that records nothing, with the transport stopped: what every idle track pays per block.
static void processWhileIdle (benchmark::State& state)
{
    TestEnvironment test;
    CaptureEngine engine (3.0, test);
    engine.prepare (benchSampleRate, 2);

    const auto block = makeNoiseBlock();

    for (auto _ : state)
    {
        processBlock (engine, block, false, false, std::numeric_limits<juce::int64>::min());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
}

BENCHMARK (processWhileIdle)->Repetitions (5)->ReportAggregatesOnly (true);

// An offline render of 60 s through the product's 10-second FIFO: the render waits for the writer.
static void captureWriterThroughput (benchmark::State& state)
{
    const auto block = makeNoiseBlock();

    for (auto _ : state)
    {
        state.PauseTiming();
        TestEnvironment test;
        CaptureEngine engine (10.0, test);
        engine.prepare (benchSampleRate, 2);
        engine.arm();
        state.ResumeTiming();

        for (int index = 0; index < blocksWritten; ++index)
            processBlock (engine, block, true, true, (juce::int64) index * blockFrames);

        processBlock (engine, block, false, false, std::numeric_limits<juce::int64>::min());

        if (! waitForState (engine, CaptureEngine::finished))
            state.SkipWithError ("the capture did not finish");
    }

    state.SetItemsProcessed (state.iterations() * blocksWritten * blockFrames);
}

BENCHMARK (captureWriterThroughput)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (3)
    ->Repetitions (3)
    ->ReportAggregatesOnly (true);

// JUCE's own threaded writer on the same audio, with the same 10-second buffer and 24-bit WAV file.
static void juceThreadedWriterThroughput (benchmark::State& state)
{
    const auto block = makeNoiseBlock();

    for (auto _ : state)
    {
        state.PauseTiming();
        TemporaryFolder folder;
        juce::TimeSliceThread thread ("Bench writer");
        thread.startThread();

        auto stream = std::make_unique<juce::FileOutputStream> (folder.getChildFile ("threaded.wav"), 32768);
        juce::WavAudioFormat wav;
        auto* writer = wav.createWriterFor (stream.get(), benchSampleRate, 2, 24, {}, 0);
        stream.release();
        auto threaded =
            std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer, thread, (int) benchSampleRate * 10);
        state.ResumeTiming();

        for (int index = 0; index < blocksWritten; ++index)
            while (! threaded->write (block.getArrayOfReadPointers(), blockFrames))
                juce::Thread::sleep (1);

        threaded.reset(); // writes what is left and closes the file

        state.PauseTiming();
        thread.stopThread (2000);
        state.ResumeTiming();
    }

    state.SetItemsProcessed (state.iterations() * blocksWritten * blockFrames);
}

BENCHMARK (juceThreadedWriterThroughput)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (3)
    ->Repetitions (3)
    ->ReportAggregatesOnly (true);
