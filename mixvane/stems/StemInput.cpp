#include "mixvane/stems/StemInput.h"

#include "mixvane/stems/StemFileNames.h"
#include "mixvane/stems/StemRange.h"

std::vector<StemInput> prepareStemInputs (const StemUploadPlan& plan, juce::AudioFormatManager& formats, juce::StringArray usedNames)
{
    const auto archiveFolder = stemArchiveFolderName (plan.zipName);
    const auto samples = std::max (plan.samples, juce::int64 { 0 });
    std::vector<StemInput> inputs;

    for (const auto& entry : plan.stems)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (entry.wavFile));

        if (reader == nullptr)
            continue;

        StemInput input;
        input.fileName = uniqueStemFileName (entry.name, usedNames) + ".wav";
        input.entryPath = archiveFolder + "/" + input.fileName;
        input.channels = juce::jlimit (1, 2, (int) reader->numChannels);
        input.dataBytes = input.channels * samples * 3;
        input.ranges = buildStemRanges (plan, entry, reader->lengthInSamples);
        input.reader = std::move (reader);
        inputs.push_back (std::move (input));
    }

    return inputs;
}
