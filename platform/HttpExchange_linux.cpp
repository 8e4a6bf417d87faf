#include "platform/HttpExchange.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace
{
    // The body goes out in blocks of this size, as on Windows.
    constexpr long uploadBufferBytes = 1L << 20;

    struct EasyDeleter
    {
        void operator() (CURL* easy) const noexcept { curl_easy_cleanup (easy); }
    };

    struct UrlDeleter
    {
        void operator() (CURLU* url) const noexcept { curl_url_cleanup (url); }
    };

    struct MultiDeleter
    {
        void operator() (CURLM* multi) const noexcept { curl_multi_cleanup (multi); }
    };

    struct HeaderListDeleter
    {
        void operator() (curl_slist* list) const noexcept { curl_slist_free_all (list); }
    };

    struct UrlPartDeleter
    {
        void operator() (char* part) const noexcept { curl_free (part); }
    };

    // A stopped exchange leaves a host-name lookup to finish on curl's resolver thread (see send), which
    // then runs curl's code and frees curl's memory. So libcurl stays loaded for the rest of the process,
    // even after the host unloads the plug-in that brought it in (JUCE's own lazily opened handle to it
    // is closed with the plug-in too, and then unloads nothing).
    void keepCurlLoaded()
    {
        Dl_info library {};

        if (dladdr (reinterpret_cast<void*> (&curl_easy_init), &library) != 0 && library.dli_fname != nullptr)
            dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }

    void initialiseCurlOnce()
    {
        [[maybe_unused]] static const auto initialised = []
        {
            keepCurlLoaded();
            return curl_global_init (CURL_GLOBAL_DEFAULT);
        }();
    }

    juce::String getUrlPart (CURLU& url, CURLUPart which)
    {
        char* text = nullptr;
        if (curl_url_get (&url, which, &text, 0) != CURLUE_OK)
            return {};

        const std::unique_ptr<char, UrlPartDeleter> owned (text);
        return juce::String::fromUTF8 (text);
    }

    // Parsed without normalising, so the path and query go out byte for byte as the storage signed them.
    std::unique_ptr<CURLU, UrlDeleter> parseAddress (const juce::String& address)
    {
        std::unique_ptr<CURLU, UrlDeleter> url (curl_url());
        if (url == nullptr ||
            curl_url_set (url.get(), CURLUPART_URL, address.toRawUTF8(), CURLU_PATH_AS_IS) != CURLUE_OK)
            return {};

        const auto scheme = getUrlPart (*url, CURLUPART_SCHEME).toLowerCase();
        const auto host = getUrlPart (*url, CURLUPART_HOST);

        // Plain HTTP exists only for the loopback test service.
        if (scheme == "https" || (scheme == "http" && host == "127.0.0.1"))
            return url;

        return {};
    }

    // Loopback never goes through a proxy; the user's own exceptions still hold.
    juce::String proxyExceptions()
    {
        for (const auto* name : { "no_proxy", "NO_PROXY" })
        {
            const juce::String userList (std::getenv (name));

            if (userList.trim() == "*")
                return userList;

            if (userList.isNotEmpty())
                return "127.0.0.1," + userList;
        }

        return "127.0.0.1";
    }

    int mapNetworkError (CURLcode code)
    {
        switch ((int) code)
        {
            case CURLE_OPERATION_TIMEDOUT:
                return HttpExchange::timedOut;
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
                return HttpExchange::nameNotResolved;
            case CURLE_COULDNT_CONNECT:
                return HttpExchange::cannotConnect;
            case CURLE_SEND_ERROR:
            case CURLE_RECV_ERROR:
            case CURLE_GOT_NOTHING:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PARTIAL_FILE:
                return HttpExchange::connectionError;
            default:
                return (int) code;
        }
    }

    /** What one exchange knows while curl runs it. */
    struct Transfer
    {
        Transfer (const HttpExchange::Request& requestToSend, HttpExchange::Body& bodyToSend, CURL* easyHandle)
            : request (requestToSend)
            , body (bodyToSend)
            , easy (easyHandle)
        {
        }

        const HttpExchange::Request& request;
        HttpExchange::Body& body;
        CURL* const easy; // curl's handles are opaque void pointers

        juce::int64 bytesSent = 0;
        juce::int64 bytesReceived = 0;
        juce::int64 lastBytesMoved = -1;
        juce::uint32 lastActivity = juce::Time::getMillisecondCounter();
        int status = 0;
        juce::MemoryBlock answer;
        bool answered = false;
        bool answerTooLarge = false;
        bool bodyFailed = false;
        bool stopped = false;
        bool timedOut = false;

        bool readsAnswer() const { return request.maxAnswerBytes > 0; }

        bool keepGoing()
        {
            if (! body.keepGoing (bytesSent))
            {
                stopped = true;
                return false;
            }

            return true;
        }

        // The send limit covers a stalled body, the receive limit the wait for the answer and every
        // stall within it.
        bool withinTimeouts()
        {
            const auto now = juce::Time::getMillisecondCounter();
            const auto bytesMoved = bytesSent + bytesReceived;

            if (bytesMoved != lastBytesMoved)
            {
                lastBytesMoved = bytesMoved;
                lastActivity = now;
                return true;
            }

            const bool bodyIsOut = bytesSent >= request.contentLength;
            const auto limit = bodyIsOut ? request.timeouts.receiveMilliseconds : request.timeouts.sendMilliseconds;

            if (now - lastActivity >= (juce::uint32) juce::jmax (0, limit))
            {
                timedOut = true;
                return false;
            }

            return true;
        }

        static size_t readBody (char* destination, size_t size, size_t count, void* user)
        {
            auto& transfer = *static_cast<Transfer*> (user);

            if (! transfer.keepGoing())
                return CURL_READFUNC_ABORT;

            const auto bytesRead =
                transfer.body.read (destination, (int) juce::jmin (size * count, (size_t) (1 << 30)));

            if (bytesRead < 0)
            {
                transfer.bodyFailed = true;
                return CURL_READFUNC_ABORT;
            }

            return (size_t) bytesRead;
        }

        static int onProgress (void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t uploaded)
        {
            auto& transfer = *static_cast<Transfer*> (user);
            transfer.bytesSent = (juce::int64) uploaded;
            transfer.bytesReceived = (juce::int64) received;
            return transfer.keepGoing() && transfer.withinTimeouts() ? 0 : 1;
        }

        // The answer's headers end at an empty line; when its body is not wanted, stopping there means
        // it is never read.
        static size_t onHeader (char* data, size_t size, size_t count, void* user)
        {
            auto& transfer = *static_cast<Transfer*> (user);
            const auto length = size * count;
            const bool endOfHeaders = length <= 2 && (length == 0 || data[0] == '\r' || data[0] == '\n');

            if (! endOfHeaders || transfer.readsAnswer())
                return length;

            long status = 0;
            curl_easy_getinfo (transfer.easy, CURLINFO_RESPONSE_CODE, &status);

            if (status < 200)
                return length; // an interim answer such as 100 Continue

            curl_off_t uploaded = 0;
            curl_easy_getinfo (transfer.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
            transfer.bytesSent = (juce::int64) uploaded;

            if (! transfer.keepGoing())
                return 0;

            transfer.status = (int) status;
            transfer.answered = true;
            return 0;
        }

        // Kept up to the limit; a longer answer ends the exchange, so an endless one never fills memory.
        static size_t onAnswer (char* data, size_t size, size_t count, void* user)
        {
            auto& transfer = *static_cast<Transfer*> (user);
            const auto length = size * count;

            if ((juce::int64) (transfer.answer.getSize() + length) > transfer.request.maxAnswerBytes)
            {
                transfer.answerTooLarge = true;
                return 0;
            }

            transfer.answer.append (data, length);
            return length;
        }
    };

    std::unique_ptr<curl_slist, HeaderListDeleter> makeHeaderList (const juce::StringArray& lines)
    {
        std::unique_ptr<curl_slist, HeaderListDeleter> list;

        // curl's own "Expect: 100-continue" and "Accept" would change what the storage sees.
        auto allLines = lines;
        allLines.addArray (juce::StringArray { "Expect:", "Accept:" });

        for (const auto& line : allLines)
        {
            auto* extended = curl_slist_append (list.get(), line.toRawUTF8());
            if (extended == nullptr)
                return {};

            list.release();
            list.reset (extended);
        }

        return list;
    }

    // Runs the transfer in slices of at most 100 ms, so that a stop or a time-out is noticed promptly
    // even while the storage takes nothing and curl would call its progress function only once a second.
    CURLcode perform (CURL* easy, Transfer& transfer)
    {
        const std::unique_ptr<CURLM, MultiDeleter> multi (curl_multi_init());
        if (multi == nullptr || curl_multi_add_handle (multi.get(), easy) != CURLM_OK)
            return CURLE_OUT_OF_MEMORY;

        auto code = CURLE_ABORTED_BY_CALLBACK;

        for (int running = 1; running != 0;)
        {
            if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
            {
                code = CURLE_FAILED_INIT;
                break;
            }

            int messages = 0;
            while (auto* message = curl_multi_info_read (multi.get(), &messages))
                if (message->msg == CURLMSG_DONE)
                    code = message->data.result;

            if (running == 0)
                break;

            if (curl_multi_poll (multi.get(), nullptr, 0, 100, nullptr) != CURLM_OK || ! transfer.keepGoing() ||
                ! transfer.withinTimeouts())
                break;
        }

        curl_multi_remove_handle (multi.get(), easy);
        return code;
    }
    // The last answer's Date header, when it had one.
    juce::String answerDate (CURL* handle)
    {
        struct curl_header* header = nullptr;

        if (curl_easy_header (handle, "Date", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
            return {};

        return juce::String (header->value).trim();
    }
} // namespace

HttpExchange::HttpExchange (const juce::File& certificateAuthoritiesToTrust)
    : certificateAuthorities (certificateAuthoritiesToTrust)
{
}

HttpExchange::Result HttpExchange::send (const Request& request, Body& body) const
{
    initialiseCurlOnce();

    const auto url = parseAddress (request.url);
    if (url == nullptr)
        return Result { Outcome::invalidAddress };

    const std::unique_ptr<CURL, EasyDeleter> easy (curl_easy_init());
    const auto headers = makeHeaderList (request.headerLines);
    if (easy == nullptr || headers == nullptr)
        return Result { Outcome::networkFailed, 0, (int) CURLE_OUT_OF_MEMORY };

    auto* handle = easy.get();
    Transfer transfer (request, body, handle);

    curl_easy_setopt (handle, CURLOPT_CURLU, url.get());
    curl_easy_setopt (handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 0L); // a redirect could lead off https
    curl_easy_setopt (handle, CURLOPT_HTTP_VERSION, (long) CURL_HTTP_VERSION_1_1);
    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);

    // Curl resolves host names on a thread of its own, and by default ending a transfer waits for that
    // lookup, which can take seconds. A stop must not: the lookup is left to finish by itself.
    curl_easy_setopt (handle, CURLOPT_QUICK_EXIT, 1L);

    const auto noProxy = proxyExceptions();
    curl_easy_setopt (handle, CURLOPT_NOPROXY, noProxy.toRawUTF8());
    curl_easy_setopt (handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (handle, CURLOPT_SSL_VERIFYHOST, 2L);

    const auto authorities = certificateAuthorities.getFullPathName();
    if (certificateAuthorities != juce::File())
        curl_easy_setopt (handle, CURLOPT_CAINFO, authorities.toRawUTF8());

    curl_easy_setopt (handle, CURLOPT_USERAGENT, request.userAgent.toRawUTF8());
    curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, (long) request.timeouts.connectMilliseconds);

    if (request.method == "PUT")
    {
        curl_easy_setopt (handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt (handle, CURLOPT_INFILESIZE_LARGE, (curl_off_t) request.contentLength);
        // Bounces are hundreds of megabytes: curl's 64 KB default makes the read and the send per piece cost
        // more than the copying itself.
        curl_easy_setopt (handle, CURLOPT_UPLOAD_BUFFERSIZE, uploadBufferBytes);
    }
    else if (request.method == "POST")
    {
        curl_easy_setopt (handle, CURLOPT_POST, 1L);
        curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.contentLength);
    }
    else
    {
        curl_easy_setopt (handle, CURLOPT_HTTPGET, 1L);
    }

    curl_easy_setopt (handle, CURLOPT_READFUNCTION, &Transfer::readBody);
    curl_easy_setopt (handle, CURLOPT_READDATA, &transfer);
    curl_easy_setopt (handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (handle, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt (handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt (handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &Transfer::onAnswer);
    curl_easy_setopt (handle, CURLOPT_WRITEDATA, &transfer);

    const auto code = perform (handle, transfer);

    if (transfer.answered)
        return Result { Outcome::answered, transfer.status, 0, {}, answerDate (handle) };

    if (transfer.stopped)
        return Result { Outcome::stopped };

    if (transfer.bodyFailed)
        return Result { Outcome::bodyFailed };

    if (transfer.timedOut)
        return Result { Outcome::networkFailed, 0, timedOut };

    long status = 0;
    curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &status);

    if (transfer.answerTooLarge)
        return Result { Outcome::answerTooLarge, (int) status };

    // An answer that broke off is no answer; curl reports it as a partial transfer.
    if (code == CURLE_OK && status > 0)
        return Result { Outcome::answered, (int) status, 0, std::move (transfer.answer), answerDate (handle) };

    return Result { Outcome::networkFailed, 0, code == CURLE_OK ? (int) connectionError : mapNetworkError (code) };
}
