#include "mixvane/stems/StemInput.h"

#include "mixvane/stems/StemFileNames.h"
#include "mixvane/stems/StemRange.h"
#include "shared/capture/CaptureWavFormat.h"
#include "shared/capture/WavHeaderWalk.h"

namespace
{
    // The RIFF layout: "RIFF" size "WAVE", then chunks of a four-character name, a 32-bit little-endian size
    // and the data, padded to an even length. Only a plain RIFF file (not RF64) is taken.
    juce::int64 findRawPcm24Data (const juce::File& file, int channels)
    {
        juce::FileInputStream fileStream (file);

        if (! fileStream.openedOk())
            return -1;

        // The same window and bound of chunks as the header's first walk: that walk stops at the RIFF's
        // end, this one only at the data.
        juce::BufferedInputStream in (fileStream, WavHeaderWalk::windowBytes);

        if (in.readInt() != (int) juce::ByteOrder::littleEndianInt ("RIFF"))
            return -1;

        in.readInt();

        if (in.readInt() != (int) juce::ByteOrder::littleEndianInt ("WAVE"))
            return -1;

        auto formatMatches = false;

        for (auto chunks = 0; chunks < WavHeaderWalk::maximumChunks && ! in.isExhausted(); ++chunks)
        {
            const auto name = (juce::uint32) in.readInt();
            const auto size = (juce::int64) (juce::uint32) in.readInt();
            const auto start = in.getPosition();

            if (name == juce::ByteOrder::littleEndianInt ("fmt ") && size >= 16)
            {
                auto tag = (juce::uint16) in.readShort();
                const auto fileChannels = (int) (juce::uint16) in.readShort();
                in.skipNextBytes (10);
                const auto bits = (int) (juce::uint16) in.readShort();

                // WAVE_FORMAT_EXTENSIBLE names its format in the first two bytes of its sub-format GUID.
                if (tag == 0xfffe && size >= 40)
                {
                    in.skipNextBytes (8);
                    tag = (juce::uint16) in.readShort();
                }

                formatMatches = tag == 1 && fileChannels == channels && bits == 24;
            }
            else if (name == juce::ByteOrder::littleEndianInt ("data"))
            {
                return formatMatches ? start : -1;
            }

            if (! in.setPosition (start + size + (size & 1)))
                return -1;
        }

        return -1;
    }
} // namespace

std::vector<StemInput> prepareStemInputs (const StemUploadPlan& plan, juce::AudioFormatManager& formats,
                                          juce::StringArray usedNames)
{
    const auto archiveFolder = stemArchiveFolderName (plan.zipName);
    const auto samples = std::max (plan.samples, juce::int64 { 0 });
    std::vector<StemInput> inputs;

    for (const auto& entry : plan.stems)
    {
        // A header that no stem has counts as an unreadable file.
        auto reader = CaptureWavFormat::openStem (formats, entry.wavFile);

        if (reader == nullptr)
            continue;

        StemInput input;
        input.fileName = uniqueStemFileName (entry.name, usedNames) + ".wav";
        input.entryPath = archiveFolder + "/" + input.fileName;
        input.channels = juce::jlimit (1, 2, (int) reader->numChannels);
        input.dataBytes = input.channels * samples * 3;
        input.ranges = buildStemRanges (plan, entry, reader->lengthInSamples);
        input.rawDataOffset = findRawPcm24Data (entry.wavFile, input.channels);
        input.file = entry.wavFile;
        input.reader = std::move (reader);
        inputs.push_back (std::move (input));
    }

    return inputs;
}
