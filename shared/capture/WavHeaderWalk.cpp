#include "shared/capture/WavHeaderWalk.h"

namespace
{
    int chunkName (const char* name)
    {
        return (int) juce::ByteOrder::littleEndianInt (name);
    }

    bool walk (juce::InputStream& input, int mostChannels)
    {
        const auto firstChunk = input.readInt();
        const auto isRf64 = firstChunk == chunkName ("RF64");

        if (! isRf64 && firstChunk != chunkName ("RIFF"))
            return false;

        const auto riffLength = (juce::uint64) (juce::uint32) input.readInt();
        const auto startOfRiff = (juce::uint64) input.getPosition();
        auto end = riffLength + startOfRiff;
        juce::int64 dataLength = 0;

        if (input.readInt() != chunkName ("WAVE"))
            return false;

        if (isRf64)
        {
            if (input.readInt() != chunkName ("ds64"))
                return false;

            const auto length = (juce::uint32) input.readInt();
            const auto chunkEnd = input.getPosition() + length + (length & 1);
            end = (juce::uint64) input.readInt64() + startOfRiff;
            dataLength = input.readInt64();
            input.setPosition (chunkEnd);
        }

        const auto fileLength = input.getTotalLength();
        auto formats = 0;

        for (auto chunks = 0; (juce::uint64) input.getPosition() < end && ! input.isExhausted(); ++chunks)
        {
            if (chunks == WavHeaderWalk::maximumChunks)
                return false;

            const auto type = input.readInt();
            const auto length = (juce::uint32) input.readInt();
            auto chunkEnd = input.getPosition() + length + (length & 1);

            if (type == chunkName ("fmt "))
            {
                input.skipNextBytes (2);
                const auto channels = (juce::uint16) input.readShort();

                if (channels < 1 || channels > mostChannels)
                    return false;

                ++formats;
            }
            else if (type == chunkName ("data") && isRf64 && dataLength > 0)
            {
                // JUCE adds this size to its position unchecked; a size beyond the file would also give a
                // preview of silence without end.
                if (fileLength < 0 || dataLength > fileLength - input.getPosition())
                    return false;

                chunkEnd = input.getPosition() + dataLength + (dataLength & 1);
            }

            // Every chunk moves the walk on by at least its header. JUCE stops early at some damaged
            // chunks; walking on sees those it reads and perhaps more, which only refuses more.
            input.setPosition (chunkEnd);
        }

        return formats > 0;
    }
} // namespace

bool WavHeaderWalk::isReadable (juce::InputStream& file, int mostChannels)
{
    juce::BufferedInputStream window (file, windowBytes);
    return walk (window, mostChannels);
}
