#include "mixvane/stems/StemArchive.h"
#include "shared/capture/CaptureMetadata.h"
#include "tests/fuzz/FuzzJuce.h"
#include "tests/support/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

// The metadata JSON beside a capture ("master.json", a stem's "slot-<n>.json"), as a stem's file is read
// when its take's stems are planned, estimated and packed onto a bounce.

namespace
{
    constexpr int stemFrames = 1024;

    /** A take folder with one stem of a plain capture's format; the input becomes its metadata. */
    struct TakeFolder
    {
        TakeFolder()
        {
            auto* stream = stemFile.createOutputStream().release();
            std::unique_ptr<juce::AudioFormatWriter> writer (
                juce::WavAudioFormat().createWriterFor (stream, 48000.0, 2, 24, {}, 0));

            if (writer == nullptr)
            {
                delete stream;
                __builtin_trap();
            }

            juce::AudioBuffer<float> samples (2, stemFrames);

            for (int frame = 0; frame < stemFrames; ++frame)
                samples.setSample (frame % 2, frame, 0.5f * std::sin ((float) frame * 0.05f));

            writer->writeFromAudioSampleBuffer (samples, 0, stemFrames);
        }

        TemporaryFolder folder;
        juce::File stemFile = folder.getChildFile ("slot-0.wav");
        juce::File metadataFile = folder.getChildFile ("slot-0.json");
        juce::File archiveFile = folder.getChildFile ("Take stems.zip");
    };
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    static auto* const take = new TakeFolder();

    if (! take->metadataFile.replaceWithData (bytes, size))
        __builtin_trap();

    const auto metadata = readCaptureMetadata (take->metadataFile);
    auto timelineComplete = false;
    const auto timeline = readStemTimeline (metadata, timelineComplete);

    StemPlanEntry stem;
    stem.wavFile = take->stemFile;
    stem.name = "Kick";
    stem.timelineStartSamples = hostPositionFromJson (metadata["timelineStartSamples"]);

    if (timelineComplete)
        stem.timeline = timeline;

    // The bounce the stem is cut to: as long as the stem, starting one second into the host's timeline.
    StemUploadPlan plan;
    plan.stems.push_back (stem);
    plan.timelineStartSamples = 48000;
    plan.timeline = { { 0, 48000 } };
    plan.samples = stemFrames;
    plan.zipName = "Take stems";
    plan.zipFile = take->archiveFile;

    const auto estimate = estimateStemZip (plan);
    const auto archive = buildStemArchive (plan, {});

    // The estimate is exact to the byte.
    if (archive.error.isEmpty() && archive.zipFile.getSize() != estimate.zipBytes)
        __builtin_trap();

    take->archiveFile.deleteFile();
    return 0;
}
