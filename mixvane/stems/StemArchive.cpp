/*
 * Builds the stems ZIP by preparing the stem inputs and checking the exact archive size against
 * the limit before writing anything. It then writes each entry, sized as the WAV header plus its
 * data, through StemArchiveWriter in one pass. Any failure or cancellation deletes the partial
 * file and returns a result that holds only an error sentence. The estimate uses the same input
 * preparation and byte count as the build.
 */
#include "mixvane/stems/StemArchive.h"

#include "mixvane/stems/StemArchiveWriter.h"
#include "mixvane/stems/StemInput.h"
#include "mixvane/stems/StemWriteState.h"

namespace
{
    // Per entry: 30-byte local header, 46-byte central record and the 44-byte WAV header; 22 for the end record.
    juce::int64 archiveBytes (const std::vector<StemInput>& inputs)
    {
        juce::int64 total = 22;

        for (const auto& input : inputs)
            total += input.dataBytes + 2 * (juce::int64) input.entryPath.getNumBytesAsUTF8() + 120;

        return total;
    }

    juce::String tooBigSentence (juce::int64 zipBytes)
    {
        return "The stems are too big to send at once (" + formatStemZipSize (zipBytes) + ", the limit is " +
               juce::String ((double) maximumStemZipBytes / 1.0e9, 1) + " GB" + ").";
    }

    StemZipResult failure (const juce::String& sentence)
    {
        StemZipResult result;
        result.error = sentence;
        return result;
    }
} // namespace

StemZipResult buildStemArchive (const StemUploadPlan& plan, const std::function<bool (double)>& progress)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto inputs = prepareStemInputs (plan, formats);

    if (inputs.empty())
        return failure ("No stem was recorded.");

    if (const auto zipBytes = archiveBytes (inputs); zipBytes > maximumStemZipBytes)
        return failure (tooBigSentence (zipBytes));

    // Deleted first because a JUCE FileOutputStream opened on an existing file writes on from its
    // end rather than replacing it.
    plan.zipFile.deleteFile();
    auto writer = StemArchiveWriter::open (plan.zipFile, juce::Time::getCurrentTime());

    const auto abandon = [&] (const juce::String& sentence)
    {
        // Resetting the writer closes the file before it is deleted.
        writer.reset();
        plan.zipFile.deleteFile();
        return failure (sentence);
    };

    if (writer == nullptr)
        return abandon ("Couldn't write the stems zip.");

    StemWriteState state (plan.samples, (int) inputs.size(), progress);
    const auto sink = [&writer] (const void* data, size_t numBytes) { writer->writeEntryData (data, numBytes); };
    StemZipResult result;

    for (auto& input : inputs)
    {
        // The 32-bit size fits because the whole archive was checked against maximumStemZipBytes
        // above.
        writer->beginEntry (input.entryPath, (juce::uint32) ((juce::int64) stemWavHeaderBytes + input.dataBytes));

        if (! writeStemData (state, input, sink))
            return abandon ("Cancelled.");

        writer->endEntry();
        ++result.count;
    }

    // A full disk shows only here: the writer keeps note of a failed write until the archive is finished.
    if (! writer->finish())
        return abandon ("Couldn't write the stems zip (is the disk full?).");

    // Released so that the file is closed before the result hands it on.
    writer.reset();
    result.zipFile = plan.zipFile;
    return result;
}

StemZipEstimate estimateStemZip (const StemUploadPlan& plan)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto inputs = prepareStemInputs (plan, formats);
    return { (juce::int64) inputs.size(), archiveBytes (inputs) };
}

juce::String formatStemZipSize (juce::int64 bytes)
{
    // The switch uses the unrounded count, so 999,600,000 bytes reads "1000 MB".
    if (bytes < 1'000'000'000)
        return juce::String (juce::roundToInt ((double) bytes / 1.0e6)) + " MB";

    return juce::String ((double) bytes / 1.0e9, 1) + " GB";
}
