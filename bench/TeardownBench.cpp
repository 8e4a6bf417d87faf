// Removing Mixvane while work from outside still runs: a phone's picture being decoded on the network pool,
// or a stems save whose destination holds a write. The host's message thread waits for the processor's
// end; the goal is an absolute one, under 100 ms.
#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/service/VelmoraApi.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    constexpr double removalLimitNanoseconds = 100.0e6;

    /** One Mixvane instance as a host holds it, on a service that never answers. */
    struct RemovedProcessor
    {
        TestEnvironment environment;
        FakeVelmoraService service { FakeVelmoraService::Options {} };
        MemoryCredentialStore credentials;
        ServiceSettings settings = ServiceTest::settingsFor (service);
        std::unique_ptr<AudioPluginAudioProcessor> processor =
            std::make_unique<AudioPluginAudioProcessor> (environment, settings, credentials);

        /** The processor's end, timed. */
        double removeInSeconds()
        {
            const auto start = std::chrono::steady_clock::now();
            processor.reset();
            return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }
    };

    const juce::MemoryBlock& phonePicture (PictureFiles::Encoding encoding)
    {
        static std::map<PictureFiles::Encoding, juce::MemoryBlock> files;
        auto& file = files[encoding];

        // A phone camera's 4032 x 3024; the lossless one smaller, as its encoder would take minutes here.
        if (file.isEmpty())
            file = encoding == PictureFiles::Encoding::losslessWebp ? PictureFiles::encode (encoding, 2016, 1512)
                                                                    : PictureFiles::encode (encoding, 4032, 3024);

        return file;
    }
} // namespace

static void removeWhileDecodingPicture (benchmark::State& state)
{
    const auto encoding = (PictureFiles::Encoding) state.range (0);
    const auto& file = phonePicture (encoding);
    state.SetLabel (PictureFiles::nameOf (encoding));

    for (auto _ : state)
    {
        RemovedProcessor removed;
        juce::WaitableEvent decoding;

        // As a picture download decodes what it has read, once its bytes are in.
        removed.processor->pool.addJob (
            [&file, &decoding]
            {
                decoding.signal();
                VelmoraApi::decodePicture (file, VelmoraApi::currentJobShouldStop);
            });

        decoding.wait (20000);
        state.SetIterationTime (removed.removeInSeconds());
    }

    state.counters["limitNanoseconds"] = removalLimitNanoseconds;
}

// The save was asked to stop when its window closed, which waited its bound; the removal that follows is timed.
static void removeWithAHeldStemsSave (benchmark::State& state)
{
    for (auto _ : state)
    {
        RemovedProcessor removed;
        juce::WaitableEvent writing, destinationAnswers, ended;
        auto cancel = std::make_shared<std::atomic<bool>> (false);

        const auto save = removed.processor->stemsSaves.launch (
            "Velmora stems save",
            [&]
            {
                writing.signal();
                destinationAnswers.wait (60000);
                ended.signal();
            },
            cancel, removed.environment.folders.getCapturesFolder());

        writing.wait (20000);
        save->askToStop();
        save->waitForEnd();

        state.SetIterationTime (removed.removeInSeconds());

        destinationAnswers.signal();
        ended.wait (20000);
    }

    state.counters["limitNanoseconds"] = removalLimitNanoseconds;
}

BENCHMARK (removeWhileDecodingPicture)
    ->DenseRange (0, 3)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (5);
BENCHMARK (removeWithAHeldStemsSave)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (3);
