/*
 * Carries out one blocking request and gathers its answer by one of two paths: JUCE's
 * WebInputStream, or libcurl when the request names a certificate authority file. Both stop
 * reading once the body would pass maxAnswerBytes, then report tooLarge with the status and an
 * empty body. Any other failure returns an Answer with received false and status 0. libcurl's
 * global set-up runs once per process, before its first handle.
 */
#include "mixvane/service/HttpExchange.h"

#include <curl/curl.h>

namespace
{
    // Reads up to the limit; false when the answer is longer, so an endless body never fills memory.
    bool readBody (juce::InputStream& stream, juce::int64 maxBytes, juce::MemoryBlock& body)
    {
        // Writes into body from its start rather than appending to what it held.
        juce::MemoryOutputStream output (body, false);
        juce::HeapBlock<char> buffer (16384);

        for (;;)
        {
            const auto bytesRead = stream.read (buffer.get(), 16384);

            if (bytesRead <= 0)
                return true;

            // The check comes before the write, so a body of exactly maxBytes is kept: with a
            // limit of 16384, one full read passes, and one more byte fails. A negative limit
            // skips the check.
            if (maxBytes >= 0 && (juce::int64) output.getDataSize() + bytesRead > maxBytes)
                return false;

            output.write (buffer.get(), (size_t) bytesRead);
        }
    }

    struct CurlSink
    {
        juce::MemoryBlock& body;
        juce::int64 maxBytes;
        bool tooLarge = false;
    };

    size_t writeToSink (char* data, size_t size, size_t count, void* context)
    {
        auto& sink = *static_cast<CurlSink*> (context);
        const auto bytes = size * count;

        // Example: with a limit of 100 and 80 bytes kept, a 30-byte chunk sets tooLarge; the
        // caller reads that flag to tell this from other failures.
        if (sink.maxBytes >= 0 && (juce::int64) (sink.body.getSize() + bytes) > sink.maxBytes)
        {
            sink.tooLarge = true;
            return 0; // makes libcurl abandon the transfer
        }

        sink.body.append (data, bytes);
        return bytes;
    }

    void initialiseCurlOnce()
    {
        // The function-local static runs its initialiser once, even when several pool threads
        // arrive together.
        [[maybe_unused]] static const auto initialised = curl_global_init (CURL_GLOBAL_DEFAULT);
    }
} // namespace

HttpExchange::Answer HttpExchange::perform (const Request& request)
{
    // Comparing with a default File picks the path: any named file goes to libcurl, whether or not
    // it exists.
    if (request.certificateAuthorityFile != juce::File())
        return performWithCurl (request);

    return performWithJuce (request);
}

HttpExchange::Answer HttpExchange::performWithJuce (const Request& request)
{
    const auto isPost = request.method == "POST";
    auto url = juce::URL::createWithoutParsing (request.address);

    // Any method other than "POST" goes out without the body.
    if (isPost)
        url = url.withPOSTData (request.body);

    juce::WebInputStream stream (url, isPost);
    stream.withExtraHeaders (request.headers)
        .withConnectionTimeout (request.timeoutMilliseconds)
        .withNumRedirectsToFollow (maxRedirects);

    Answer answer;

    // A status of 0 or less means no HTTP answer arrived, so the Answer stays not received.
    if (! stream.connect (nullptr) || stream.isError() || stream.getStatusCode() <= 0)
        return answer;

    answer.status = stream.getStatusCode();

    if (! readBody (stream, request.maxAnswerBytes, answer.body))
    {
        answer.tooLarge = true;
        answer.body.reset();
        return answer;
    }

    // An answer that broke off is no answer: its text is not the service's. Not every system's stream
    // reports the break, so the length the service announced is checked as well.
    const auto announced = stream.getResponseHeaders()["Content-Length"];
    // Example: "Content-Length: 500" with 480 bytes read discards the status and the body alike.
    if (stream.isError() || (announced.isNotEmpty() && announced.getLargeIntValue() != (juce::int64) answer.body.getSize()))
        return {};

    answer.received = true;
    return answer;
}

HttpExchange::Answer HttpExchange::performWithCurl (const Request& request)
{
    initialiseCurlOnce();

    // The handle, and the header list below, are freed by their unique_ptrs on every return.
    const std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), &curl_easy_cleanup);

    if (curl == nullptr)
        return {};

    curl_slist* headerList = nullptr;

    for (const auto& line : juce::StringArray::fromLines (request.headers))
        if (line.isNotEmpty())
            headerList = curl_slist_append (headerList, line.toRawUTF8());

    const std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> headers (headerList, &curl_slist_free_all);

    Answer answer;
    CurlSink sink { answer.body, request.maxAnswerBytes };
    // Rounds up to whole seconds, at least 1: 15000 ms gives 15, and 1 ms gives 1.
    const auto timeoutSeconds = (long) juce::jmax (1, (request.timeoutMilliseconds + 999) / 1000);
    const auto address = request.address.toStdString();
    const auto caFile = request.certificateAuthorityFile.getFullPathName().toStdString();
    const auto userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;

    auto* handle = curl.get();
    curl_easy_setopt (handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (handle, CURLOPT_USERAGENT, userAgent.toRawUTF8());
    // Only http and https are allowed, and redirects may lead only to https.
    curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (handle, CURLOPT_MAXREDIRS, (long) maxRedirects);
    curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, (long) request.timeoutMilliseconds);
    // Together with the next option this aborts a transfer that stays below 1 byte per second for
    // timeoutSeconds, a stall limit beside the connect time-out.
    curl_easy_setopt (handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (handle, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    curl_easy_setopt (handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // The request's file becomes the certificate bundle that peer verification checks against.
    curl_easy_setopt (handle, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, writeToSink);
    curl_easy_setopt (handle, CURLOPT_WRITEDATA, &sink);

    if (request.method == "POST")
    {
        curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.body.getSize());
        // An empty body is passed as an empty text rather than as the block's data pointer.
        curl_easy_setopt (handle, CURLOPT_POSTFIELDS, request.body.isEmpty() ? "" : request.body.getData());
    }

    const auto outcome = curl_easy_perform (handle);

    // Checked before the outcome, since an abandoned transfer also fails; the status is whatever
    // arrived before the body overflowed.
    if (sink.tooLarge)
    {
        long status = 0;
        curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &status);
        answer.status = (int) status;
        answer.tooLarge = true;
        answer.body.reset();
        return answer;
    }

    if (outcome != CURLE_OK)
        return {};

    long status = 0;
    curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &status);

    if (status <= 0)
        return {};

    answer.status = (int) status;
    answer.received = true;
    return answer;
}
