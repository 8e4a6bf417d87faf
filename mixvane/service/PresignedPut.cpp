/*
 * Uploads one file to a presigned address with a PUT, streaming it through a FileBody one block at
 * a time while reporting progress, and turns the exchange's outcome into a PutResult. The header
 * lines come from the presign answer, with any Content-Length replaced by the file's length, read
 * once when the stream opens. The progress function both reports and stops: FileBody::keepGoing
 * returns its answer to the exchange, and a stopped outcome comes back as cancelled.
 */
#include "mixvane/service/PresignedPut.h"

namespace
{
    const juce::String fileUnreadable { "The file couldn't be read." };

    /** Feeds the PUT from the file, one 1 MiB block at a time, never past the size announced for it. */
    class FileBody final : public HttpExchange::Body
    {
    public:
        FileBody (juce::FileInputStream& streamToRead, juce::int64 sizeToSend,
                  const PresignedPut::Progress& progressToReport)
            : stream (streamToRead)
            , size (sizeToSend)
            , progress (progressToReport)
        {
        }

        int read (char* destination, int maxBytes) override
        {
            // Once the blocks run dry, -1 reports a file that ended before the announced size and
            // 0 the normal end: a 10-byte announcement from an 8-byte file gives -1.
            if (blockUsed == blockFilled && ! readNextBlock())
                return fileBytesRead < size ? -1 : 0;

            const auto count = juce::jmin (maxBytes, blockFilled - blockUsed);
            std::memcpy (destination, block.get() + blockUsed, (size_t) count);
            blockUsed += count;
            return count;
        }

        // The progress function is also the way to stop, so it is asked again while the transfer stalls
        // or waits for the answer; reports stay at least 100 ms apart, except the final one.
        bool keepGoing (juce::int64 bytesSent) override
        {
            // Without a function, or for an empty file, there is nothing to report, and a size of
            // 0 would divide by zero below.
            if (! progress || size == 0)
                return true;

            const auto now = juce::Time::getMillisecondCounter();
            const bool allSent = bytesSent >= size;

            // The first call that sees everything sent always reports, whatever the spacing.
            // Example: size 1000 and 250 bytes sent 150 ms after the last report give 0.25.
            if (allSent && ! reportedAllSent)
                reportedAllSent = true;
            else if (now - lastReport < 100)
                return true;

            lastReport = now;
            return progress (allSent ? 1.0 : (double) bytesSent / (double) size);
        }

    private:
        bool readNextBlock()
        {
            // A file that grows meanwhile still sends exactly the announced size.
            const auto wanted = (int) juce::jmin ((juce::int64) PresignedPut::blockBytes, size - fileBytesRead);
            if (wanted <= 0)
                return false;

            const auto count = stream.read (block.get(), wanted);
            // A read error or an early end leaves the block empty, so read() returns -1.
            if (count <= 0)
                return false;

            fileBytesRead += count;
            blockFilled = count;
            blockUsed = 0;
            return true;
        }

        juce::FileInputStream& stream;
        const juce::int64 size;
        const PresignedPut::Progress& progress;

        juce::HeapBlock<char> block { (size_t) PresignedPut::blockBytes };
        int blockFilled = 0;
        int blockUsed = 0;
        juce::int64 fileBytesRead = 0;

        // Counting from construction, the first progress report comes no sooner than 100 ms in.
        juce::uint32 lastReport = juce::Time::getMillisecondCounter();
        bool reportedAllSent = false;
    };

    PutResult failure (const juce::String& sentence, int status = 0)
    {
        PutResult result;
        result.status = status;
        result.error = sentence;
        return result;
    }
} // namespace

PutResult PresignedPut::put (const juce::String& uploadUrl, const juce::String& requiredHeaders, const juce::File& file,
                             const Progress& progress, const Settings& settings)
{
    juce::FileInputStream stream (file);
    // A directory is refused even when its stream opened.
    if (! stream.openedOk() || file.isDirectory())
        return failure (fileUnreadable);

    HttpExchange::Request request;
    request.method = "PUT";
    request.url = uploadUrl;
    // The length is taken once, here; FileBody never sends more, even if the file grows.
    request.contentLength = stream.getTotalLength();
    request.headerLines = buildHeaderLines (requiredHeaders, request.contentLength);
    request.timeouts = settings.timeouts;

    FileBody body (stream, request.contentLength, progress);
    const auto sent = settings.exchange.send (request, body);

    switch (sent.outcome)
    {
        case HttpExchange::Outcome::answered:
            // Only a 2xx status is success, returned as a result with an empty error and the
            // status.
            if (sent.status < 200 || sent.status > 299)
                return failure ("The upload was refused (" + juce::String (sent.status) + "). Try again.", sent.status);

            return failure ({}, sent.status);

        // A stop is no failure: no error text, only cancelled.
        case HttpExchange::Outcome::stopped:
        {
            PutResult result;
            result.cancelled = true;
            return result;
        }

        case HttpExchange::Outcome::invalidAddress:
            return failure ("The upload couldn't start.");

        case HttpExchange::Outcome::bodyFailed:
            return failure (fileUnreadable);

        case HttpExchange::Outcome::networkFailed:
        case HttpExchange::Outcome::answerTooLarge: // the answer's body is never read
            break;
    }

    // Network failures and an oversized answer fall through to a text chosen by the exchange's
    // error code.
    return failure (uploadErrorText (sent.errorCode));
}

juce::StringArray PresignedPut::buildHeaderLines (const juce::String& requiredHeaders, juce::int64 contentLength)
{
    juce::StringArray lines;

    for (const auto& line : juce::StringArray::fromLines (requiredHeaders))
    {
        // A line without a colon becomes a name with an empty value: "X-Flag" gives "X-Flag: ".
        // Blank lines give an empty name and are dropped.
        const bool hasColon = line.containsChar (':');
        const auto name = (hasColon ? line.upToFirstOccurrenceOf (":", false, false) : line).trim();
        const auto value = hasColon ? line.fromFirstOccurrenceOf (":", false, false).trim() : juce::String();

        // The length is always the file's own, whatever the presign answer said.
        if (name.isNotEmpty() && ! name.equalsIgnoreCase ("Content-Length"))
            lines.add (name + ": " + value);
    }

    // Added last and exactly once, since any Content-Length line from the presign answer was
    // dropped above.
    lines.add ("Content-Length: " + juce::String (contentLength));
    return lines;
}

juce::String uploadErrorText (int code)
{
    // The four connection failures share one text; every other code is shown by its number.
    switch (code)
    {
        case HttpExchange::timedOut:
        case HttpExchange::nameNotResolved:
        case HttpExchange::cannotConnect:
        case HttpExchange::connectionError:
            return "Can't reach Velmora's storage. Check your internet connection.";
        default:
            return "The upload stopped (error " + juce::String (code) + "). Try again.";
    }
}
