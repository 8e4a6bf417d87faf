#include "mixvane/core/PreviewPlayer.h"
#include "mixvane/stems/StemArchive.h"
#include "shared/capture/StartTrim.h"
#include "tests/fuzz/FuzzJuce.h"
#include "tests/support/TemporaryFolder.h"

// A capture WAV file as it lies in a take folder, where anything may have changed it since it was
// written, read the ways a take is: previewed for review, trimmed at its start in place and by copy,
// and packed as a stem.

namespace
{
    constexpr int blockSize = 512;

    struct Take
    {
        TemporaryFolder folder;
        juce::File capture = folder.getChildFile ("bounce.wav");
        juce::File archive = folder.getChildFile ("Take stems.zip");
        PreviewPlayer preview;

        Take() { preview.prepareToPlay (blockSize, 48000.0); }
    };

    void write (const juce::File& file, const std::uint8_t* bytes, std::size_t size)
    {
        if (! file.replaceWithData (bytes, size))
            __builtin_trap();
    }

    void preview (Take& take)
    {
        take.preview.load (take.capture);
        take.preview.play();

        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int block = 0; block < 4; ++block)
            take.preview.renderNextBlock (buffer);

        take.preview.unload();
    }

    void packAsStem (Take& take)
    {
        StemPlanEntry stem;
        stem.wavFile = take.capture;
        stem.name = "Kick";
        stem.timelineStartSamples = 48000;

        StemUploadPlan plan;
        plan.stems.push_back (stem);
        plan.timelineStartSamples = 48000;
        plan.timeline = { { 0, 48000 } };
        plan.samples = 4 * blockSize;
        plan.zipName = "Take stems";
        plan.zipFile = take.archive;

        estimateStemZip (plan);
        buildStemArchive (plan, {});
        take.archive.deleteFile();
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    static auto* const take = new Take();

    write (take->capture, bytes, size);
    preview (*take);
    packAsStem (*take);

    // A trim's frame count comes from the stems' starts, never more than a second of the bounce.
    for (const auto frames : { 1, 37, 4800 })
    {
        write (take->capture, bytes, size);
        trimWavStartInPlace (take->capture, frames);

        write (take->capture, bytes, size);
        trimWavStartByCopy (take->capture, frames, 24);
    }

    FuzzJuce::dispatchPendingMessages();
    return 0;
}
