/*
 * Before each benchmark, a fixture writes a 500,000,000-byte file in 1 MiB blocks and starts a
 * fake service, and it tears both down afterwards. Each benchmark uploads the file once to the
 * same storage path. PresignedPut reports the kernel's peak resident size and how much the upload
 * raised it; CurlTool reports the peak of its child processes.
 */
#include "mixvane/service/PresignedPut.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

// The presigned PUT of a 500 MB bounce to a loopback storage, against the curl tool sending the same
// file to the same server. Peak memory shows that the PUT holds one block, whatever the file's size.
namespace
{
    constexpr juce::int64 fileBytes = 500 * 1000 * 1000;
    const juce::String storagePath { "/storage/bench.wav" };

    // Peak resident memory of this process in KiB (the kernel's high-water mark).
    juce::int64 peakResidentKiB()
    {
        // VmHWM is given in kB; getLargeIntValue reads the digits before the unit, and a missing
        // line gives 0.
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        const auto line =
            status.fromFirstOccurrenceOf ("VmHWM:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.trim().getLargeIntValue();
    }

    class UploadBench : public benchmark::Fixture
    {
    public:
        void SetUp (benchmark::State&) override
        {
            folder = std::make_unique<TemporaryFolder>();
            file = folder->getChildFile ("bounce.wav");

            // The stream closes when SetUp returns, so the whole file is on disk before the
            // benchmark opens it.
            juce::FileOutputStream out (file);
            juce::MemoryBlock block (1 << 20);
            for (size_t i = 0; i < block.getSize(); ++i)
                block[i] = (char) (i * 31);

            // The last write is cut to the bytes left: 476 full blocks make 499,122,176 bytes,
            // then 877,824 more.
            for (juce::int64 written = 0; written < fileBytes; written += (juce::int64) block.getSize())
                out.write (block.getData(), (size_t) juce::jmin ((juce::int64) block.getSize(), fileBytes - written));

            FakeVelmoraService::Options options;
            options.maxBodyBytesToKeep = 1 << 16;
            service = std::make_unique<FakeVelmoraService> (options);
            service->setDefaultReply (storagePath, {});
        }

        void TearDown (benchmark::State&) override
        {
            service.reset();
            file.deleteFile();
            folder.reset();
        }

    protected:
        std::unique_ptr<TemporaryFolder> folder;
        juce::File file;
        std::unique_ptr<FakeVelmoraService> service;
    };
} // namespace

BENCHMARK_DEFINE_F (UploadBench, PresignedPut)
(benchmark::State& state)
{
    // Read after SetUp, so writing the file does not count in the growth.
    const auto peakBefore = peakResidentKiB();

    for (auto _ : state)
    {
        const auto result = PresignedPut::put (service->getBaseUrl() + storagePath, "Content-Type: audio/wav", file,
                                               [] (double) { return true; });
        // An upload counts only with no error and a 200 status.
        if (! result.error.isEmpty() || result.status != 200)
            state.SkipWithError (result.error.toRawUTF8());
    }

    state.SetBytesProcessed (state.iterations() * fileBytes);
    // The high-water mark never falls, so the difference is how far the upload raised the peak
    // above what the process had already reached.
    state.counters["peakGrowthKiB"] = (double) (peakResidentKiB() - peakBefore);
    state.counters["peakKiB"] = (double) peakResidentKiB();
}

BENCHMARK_DEFINE_F (UploadBench, CurlTool)
(benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::ChildProcess curl;
        const juce::StringArray command { "curl",
                                          "--silent",
                                          "--show-error",
                                          "--noproxy",
                                          "127.0.0.1",
                                          "--output",
                                          "/dev/null",
                                          "-T",
                                          file.getFullPathName(),
                                          service->getBaseUrl() + storagePath };

        if (! curl.start (command, 0) || ! curl.waitForProcessToFinish (600000) || curl.getExitCode() != 0)
            state.SkipWithError ("curl failed");
    }

    // On Linux, ru_maxrss for RUSAGE_CHILDREN is the largest peak, in KiB, among children that
    // have ended and been waited for; here that is the curl run.
    rusage children {};
    getrusage (RUSAGE_CHILDREN, &children);
    state.SetBytesProcessed (state.iterations() * fileBytes);
    state.counters["childPeakKiB"] = (double) children.ru_maxrss;
}

// One iteration each, since one run already moves 500 MB.
BENCHMARK_REGISTER_F (UploadBench, PresignedPut)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_REGISTER_F (UploadBench, CurlTool)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
