#include "platform/HttpExchange.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace
{
    constexpr int blockBytes = 1 << 20;

    struct InternetHandleCloser
    {
        void operator() (HINTERNET handle) const noexcept { WinHttpCloseHandle (handle); }
    };

    using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

    /** The parts of an address that the request needs, copied out of the cracked text. */
    struct Address
    {
        std::wstring host;
        INTERNET_PORT port = 0;
        std::wstring pathAndQuery;
        bool secure = false;
    };

    // Split without decoding or escaping, so the path and query go out byte for byte as a storage signed them.
    std::optional<Address> crackAddress (const juce::String& url)
    {
        const std::wstring text (url.toWideCharPointer());

        URL_COMPONENTS parts {};
        parts.dwStructSize = sizeof (parts);
        parts.dwHostNameLength = (DWORD) -1;
        parts.dwUrlPathLength = (DWORD) -1;
        parts.dwExtraInfoLength = (DWORD) -1;

        if (WinHttpCrackUrl (text.c_str(), 0, 0, &parts) == FALSE || parts.lpszHostName == nullptr ||
            parts.dwHostNameLength == 0)
            return std::nullopt;

        Address address;
        address.host.assign (parts.lpszHostName, parts.dwHostNameLength);
        address.port = parts.nPort;
        address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

        // Plain HTTP exists only for the loopback test service.
        if (! address.secure && ! (parts.nScheme == INTERNET_SCHEME_HTTP && address.host == L"127.0.0.1"))
            return std::nullopt;

        if (parts.lpszUrlPath != nullptr)
            address.pathAndQuery.assign (parts.lpszUrlPath, parts.dwUrlPathLength);

        if (parts.lpszExtraInfo != nullptr)
            address.pathAndQuery.append (parts.lpszExtraInfo, parts.dwExtraInfoLength);

        if (address.pathAndQuery.empty())
            address.pathAndQuery = L"/";

        return address;
    }

    std::wstring makeHeaderBlock (const juce::StringArray& lines)
    {
        juce::String block;

        for (const auto& line : lines)
            block << line << "\r\n";

        return block.toWideCharPointer();
    }

    // Some WinHTTP implementations (Wine's among them) pass socket errors through; they mean the same
    // failures as WinHTTP's own codes and must read the same to the user.
    int toWinHttpError (DWORD code)
    {
        switch (code)
        {
            case WSAETIMEDOUT:
                return HttpExchange::timedOut;
            case WSAHOST_NOT_FOUND:
            case WSANO_DATA:
                return HttpExchange::nameNotResolved;
            case WSAECONNREFUSED:
            case WSAENETUNREACH:
            case WSAEHOSTUNREACH:
                return HttpExchange::cannotConnect;
            case WSAECONNRESET:
            case WSAECONNABORTED:
            case WSAENOTCONN:
            case WSAESHUTDOWN:
                return HttpExchange::connectionError;
            default:
                return (int) code;
        }
    }

    HttpExchange::Result networkFailure (DWORD code)
    {
        return HttpExchange::Result { HttpExchange::Outcome::networkFailed, 0, toWinHttpError (code) };
    }

    /** What WinHTTP's status callback hands over from its own threads, with the buffers that an operation
        in flight uses. Only one operation is ever in flight, so an event and two fields carry its end; the
        handle's closing is the last callback of all. A transfer that ends with an operation still running
        leaves this to the closing, which frees it whenever it comes.
    */
    struct Completion
    {
        explicit Completion (std::wstring headersToSend)
            : headers (std::move (headersToSend))
        {
        }

        ~Completion()
        {
            CloseHandle (ended);
            CloseHandle (closed);
        }

        /** The transfer's and the closing callback's last use of it: the second one frees it. */
        static void release (Completion* completion)
        {
            if (--completion->users == 0)
                delete completion;
        }

        HANDLE ended = CreateEventW (nullptr, FALSE, FALSE, nullptr);
        HANDLE closed = CreateEventW (nullptr, TRUE, FALSE, nullptr);
        DWORD error = ERROR_SUCCESS;
        DWORD bytesWritten = 0;
        DWORD bytesAvailable = 0;
        DWORD bytesRead = 0;
        std::atomic<int> users { 1 };
        const std::wstring headers;
        juce::HeapBlock<char> block { (size_t) blockBytes };
    };

    void CALLBACK onStatus (HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD informationLength)
    {
        auto& completion = *reinterpret_cast<Completion*> (context);

        switch (status)
        {
            case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
                SetEvent (completion.closed);
                Completion::release (&completion);
                return;

            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
                completion.error = static_cast<const WINHTTP_ASYNC_RESULT*> (information)->dwError;
                break;

            case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
                completion.error = ERROR_SUCCESS;
                completion.bytesWritten = *static_cast<const DWORD*> (information);
                break;

            case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
                completion.error = ERROR_SUCCESS;
                completion.bytesAvailable = *static_cast<const DWORD*> (information);
                break;

            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
                completion.error = ERROR_SUCCESS;
                completion.bytesRead = informationLength;
                break;

            default: // the request went out, or the answer's headers came in
                completion.error = ERROR_SUCCESS;
                break;
        }

        SetEvent (completion.ended);
    }

    bool isSameEndpoint (const sockaddr_storage& a, const sockaddr_storage& b)
    {
        if (a.ss_family == AF_INET && b.ss_family == AF_INET)
        {
            const auto& a4 = reinterpret_cast<const sockaddr_in&> (a);
            const auto& b4 = reinterpret_cast<const sockaddr_in&> (b);
            return a4.sin_port == b4.sin_port && a4.sin_addr.s_addr == b4.sin_addr.s_addr;
        }

        if (a.ss_family == AF_INET6 && b.ss_family == AF_INET6)
        {
            const auto& a6 = reinterpret_cast<const sockaddr_in6&> (a);
            const auto& b6 = reinterpret_cast<const sockaddr_in6&> (b);
            return a6.sin6_port == b6.sin6_port &&
                   std::memcmp (&a6.sin6_addr, &b6.sin6_addr, sizeof (a6.sin6_addr)) == 0;
        }

        return false;
    }

    bool isConnectionSocket (SOCKET candidate, const WINHTTP_CONNECTION_INFO& connection)
    {
        sockaddr_storage local {}, remote {};
        int localSize = sizeof (local), remoteSize = sizeof (remote);

        return getsockname (candidate, reinterpret_cast<sockaddr*> (&local), &localSize) == 0 &&
               getpeername (candidate, reinterpret_cast<sockaddr*> (&remote), &remoteSize) == 0 &&
               isSameEndpoint (local, connection.LocalAddress) && isSameEndpoint (remote, connection.RemoteAddress);
    }

    // Wine's WinHTTP does not cancel an operation when its handle closes: a send or receive that the server
    // never answers holds the handle's closing back until the socket's own time-out. Cancelling the socket's
    // I/O ends it at once. WinHTTP keeps the socket to itself, so it is found among the process's handles by
    // the connection's two addresses; Wine hands out the lowest free handle, so a long run of unused values
    // means the rest are unused too.
    void cancelConnectionIo (const WINHTTP_CONNECTION_INFO& connection)
    {
        constexpr ULONG_PTR unusedRunLength = 4096;

        for (ULONG_PTR value = 4, unused = 0; unused < unusedRunLength; value += 4)
        {
            const auto handle = reinterpret_cast<HANDLE> (value);
            DWORD handleFlags = 0;

            if (GetHandleInformation (handle, &handleFlags) == FALSE)
            {
                ++unused;
                continue;
            }

            unused = 0;

            // Sockets are the pipes among files; nothing else is asked for its addresses.
            if (GetFileType (handle) == FILE_TYPE_PIPE && isConnectionSocket ((SOCKET) value, connection))
            {
                CancelIoEx (handle, nullptr);
                return;
            }
        }
    }

    // The closing of a handle whose operation was left running comes whenever that operation ends (a
    // host-name lookup cannot be stopped), and runs this module's callback: so the module stays loaded for
    // the rest of the process, and WinHTTP with it, even after the host has let go of the plug-in.
    void keepModuleLoaded()
    {
        HMODULE module = nullptr;
        GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR> (&onStatus), &module);
    }

    bool runsUnderWine()
    {
        static const bool wine = GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr;
        return wine;
    }

    /** One asynchronous request. The calling thread starts each operation and waits for its end in short
        slices, so that the body is asked whether to go on even while the server takes or sends nothing. */
    class Transfer
    {
    public:
        Transfer (HINTERNET connection, const juce::String& method, const Address& address,
                  const juce::StringArray& headerLines, HttpExchange::Body& bodyToSend)
            : body (bodyToSend)
            , completion (new Completion (makeHeaderBlock (headerLines)))
        {
            // No security flags are ever relaxed: the server's certificate is always verified.
            const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                                (address.secure ? WINHTTP_FLAG_SECURE : 0);
            request = WinHttpOpenRequest (connection, method.toWideCharPointer(), address.pathAndQuery.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
            if (request == nullptr || completion->ended == nullptr || completion->closed == nullptr)
                return;

            auto context = reinterpret_cast<DWORD_PTR> (completion);
            constexpr DWORD notifications =
                WINHTTP_CALLBACK_FLAG_SENDREQUEST_COMPLETE | WINHTTP_CALLBACK_FLAG_WRITE_COMPLETE |
                WINHTTP_CALLBACK_FLAG_HEADERS_AVAILABLE | WINHTTP_CALLBACK_FLAG_DATA_AVAILABLE |
                WINHTTP_CALLBACK_FLAG_READ_COMPLETE | WINHTTP_CALLBACK_FLAG_REQUEST_ERROR |
                WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING;

            // A redirect could lead off https, so none is followed.
            DWORD disabled = WINHTTP_DISABLE_REDIRECTS;

            watched =
                WinHttpSetOption (request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof (disabled)) != FALSE &&
                WinHttpSetOption (request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof (context)) != FALSE &&
                WinHttpSetStatusCallback (request, onStatus, notifications, 0) != WINHTTP_INVALID_STATUS_CALLBACK;

            // From here on the handle's closing is sure to come, and to release the completion.
            if (watched)
                ++completion->users;
        }

        // Closing cancels whatever is in flight. Without an operation left running its closing comes at once;
        // one left running (a host-name lookup, say) may hold the closing back for seconds, and the caller
        // that stopped must not wait for it.
        ~Transfer()
        {
            if (request == nullptr)
            {
                Completion::release (completion);
                return;
            }

            WINHTTP_CONNECTION_INFO connection {};
            connection.cbSize = sizeof (connection);
            DWORD connectionSize = sizeof (connection);
            const bool needsCancelling =
                inFlight && runsUnderWine() &&
                WinHttpQueryOption (request, WINHTTP_OPTION_CONNECTION_INFO, &connection, &connectionSize) != FALSE;

            WinHttpCloseHandle (request);

            if (watched && ! inFlight)
            {
                WaitForSingleObject (completion->closed, INFINITE);
            }
            else if (watched)
            {
                if (needsCancelling)
                    cancelConnectionIo (connection);

                if (WaitForSingleObject (completion->closed, 0) == WAIT_TIMEOUT)
                    keepModuleLoaded();
            }

            Completion::release (completion);
        }

        bool isReady() const { return watched; }

        HINTERNET getHandle() const { return request; }

        const wchar_t* getHeaders() const { return completion->headers.c_str(); }
        char* getBlock() const { return completion->block.get(); }

        DWORD getBytesWritten() const { return completion->bytesWritten; }
        DWORD getBytesAvailable() const { return completion->bytesAvailable; }
        DWORD getBytesRead() const { return completion->bytesRead; }

        /** Starts one operation and waits for its end, for at most the limit when there is one; a result
            means the transfer ends there. */
        template <typename Operation>
        std::optional<HttpExchange::Result> perform (Operation&& start, juce::int64 bytesSent,
                                                     std::optional<int> limitMilliseconds = {})
        {
            if (start() == FALSE)
                return networkFailure (GetLastError());

            const auto started = juce::Time::getMillisecondCounter();

            while (WaitForSingleObject (completion->ended, sliceMilliseconds) == WAIT_TIMEOUT)
            {
                const bool stopped = ! body.keepGoing (bytesSent);
                const bool late = limitMilliseconds && juce::Time::getMillisecondCounter() - started >=
                                                           (juce::uint32) juce::jmax (0, *limitMilliseconds);

                if (stopped || late)
                {
                    inFlight = true;
                    return stopped ? HttpExchange::Result { HttpExchange::Outcome::stopped }
                                   : networkFailure (ERROR_WINHTTP_TIMEOUT);
                }
            }

            if (completion->error != ERROR_SUCCESS)
                return networkFailure (completion->error);

            return std::nullopt;
        }

    private:
        static constexpr DWORD sliceMilliseconds = 100;

        JUCE_DECLARE_NON_COPYABLE (Transfer)

        HttpExchange::Body& body;
        Completion* const completion; // shared with the handle's closing callback
        HINTERNET request = nullptr;
        bool watched = false;
        bool inFlight = false;
    };

    /** Reads the answer's body, after its headers, into memory up to the request's limit. */
    HttpExchange::Result readAnswer (Transfer& transfer, const HttpExchange::Request& request, int status,
                                     juce::int64 sent)
    {
        auto* const block = transfer.getBlock();
        const auto handle = transfer.getHandle();
        const auto limit = request.timeouts.receiveMilliseconds;
        juce::MemoryBlock answer;

        for (;;)
        {
            if (const auto ended =
                    transfer.perform ([&] { return WinHttpQueryDataAvailable (handle, nullptr); }, sent, limit))
                return *ended;

            const auto available = (int) juce::jmin ((DWORD) blockBytes, transfer.getBytesAvailable());
            if (available == 0)
                break;

            // Kept up to the limit; a longer answer ends the exchange, so an endless one never fills memory.
            if ((juce::int64) answer.getSize() + available > request.maxAnswerBytes)
                return HttpExchange::Result { HttpExchange::Outcome::answerTooLarge, status };

            const auto readSome = [&] { return WinHttpReadData (handle, block, (DWORD) available, nullptr); };
            if (const auto ended = transfer.perform (readSome, sent, limit))
                return *ended;

            if (transfer.getBytesRead() == 0)
                break;

            answer.append (block, transfer.getBytesRead());
        }

        // An answer that broke off is no answer; not every WinHTTP reports the break, so the announced
        // length is checked as well.
        wchar_t announced[32] {};
        DWORD announcedSize = sizeof (announced);
        const bool lengthAnnounced =
            WinHttpQueryHeaders (handle, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, announced,
                                 &announcedSize, WINHTTP_NO_HEADER_INDEX) != FALSE;

        if (lengthAnnounced && juce::String (announced).getLargeIntValue() != (juce::int64) answer.getSize())
            return networkFailure (ERROR_WINHTTP_CONNECTION_ERROR);

        return HttpExchange::Result { HttpExchange::Outcome::answered, status, 0, std::move (answer) };
    }

    // The answer's Date header, when it had one.
    juce::String answerDate (HINTERNET handle)
    {
        wchar_t date[64] {};
        DWORD dateSize = sizeof (date) - sizeof (wchar_t);

        if (WinHttpQueryHeaders (handle, WINHTTP_QUERY_DATE, WINHTTP_HEADER_NAME_BY_INDEX, date, &dateSize,
                                 WINHTTP_NO_HEADER_INDEX) == FALSE)
            return {};

        return juce::String (date).trim();
    }
} // namespace

HttpExchange::HttpExchange (const juce::File& certificateAuthoritiesToTrust)
    : certificateAuthorities (certificateAuthoritiesToTrust)
{
}

HttpExchange::Result HttpExchange::send (const Request& request, Body& body) const
{
    const auto address = crackAddress (request.url);
    if (! address)
        return HttpExchange::Result { Outcome::invalidAddress };

    // WinHTTP trusts only the system's certificate store; a private authority cannot stand in for it here,
    // and trusting the system's besides it would widen what the caller asked to trust.
    if (certificateAuthorities != juce::File())
        return HttpExchange::Result { Outcome::networkFailed, 0, ERROR_WINHTTP_SECURE_FAILURE };

    // Asynchronous, because a synchronous call blocked on a server that went silent cannot be stopped.
    const InternetHandle session (WinHttpOpen (request.userAgent.toWideCharPointer(),
                                               WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (session == nullptr)
        return networkFailure (GetLastError());

    WinHttpSetTimeouts (session.get(), 0, request.timeouts.connectMilliseconds, request.timeouts.sendMilliseconds,
                        request.timeouts.receiveMilliseconds);

    const InternetHandle connection (WinHttpConnect (session.get(), address->host.c_str(), address->port, 0));
    if (connection == nullptr)
        return networkFailure (GetLastError());

    Transfer transfer (connection.get(), request.method, *address, request.headerLines, body);
    if (! transfer.isReady())
        return networkFailure (GetLastError());

    const auto handle = transfer.getHandle();
    auto* const block = transfer.getBlock();
    juce::int64 sent = 0;

    // The body's length goes out in the caller's Content-Length header alone.
    if (const auto ended = transfer.perform (
            [&] {
                return WinHttpSendRequest (handle, transfer.getHeaders(), (DWORD) -1, WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
            },
            sent))
        return *ended;

    while (sent < request.contentLength)
    {
        const auto wanted = (int) juce::jmin ((juce::int64) blockBytes, request.contentLength - sent);
        const auto count = juce::jmin (body.read (block, wanted), wanted);

        // A source that ends early cannot fill the length already announced.
        if (count <= 0)
            return HttpExchange::Result { Outcome::bodyFailed };

        for (int written = 0; written < count;)
        {
            if (const auto ended = transfer.perform (
                    [&] { return WinHttpWriteData (handle, block + written, (DWORD) (count - written), nullptr); },
                    sent))
                return *ended;

            const auto piece = (int) transfer.getBytesWritten();
            if (piece == 0)
                return networkFailure (ERROR_WINHTTP_CONNECTION_ERROR);

            written += piece;
            sent += (juce::int64) piece;
        }

        if (! body.keepGoing (sent))
            return HttpExchange::Result { Outcome::stopped };
    }

    // Wine's WinHTTP waits for the answer without any time-out, so this wait keeps the receive limit itself.
    if (const auto ended = transfer.perform ([&] { return WinHttpReceiveResponse (handle, nullptr); }, sent,
                                             request.timeouts.receiveMilliseconds))
        return *ended;

    DWORD status = 0;
    DWORD statusSize = sizeof (status);
    WinHttpQueryHeaders (handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                         &status, &statusSize, WINHTTP_NO_HEADER_INDEX);

    if (request.maxAnswerBytes <= 0)
        return HttpExchange::Result { Outcome::answered, (int) status, 0, {}, answerDate (handle) };

    auto result = readAnswer (transfer, request, (int) status, sent);

    if (result.outcome == Outcome::answered)
        result.date = answerDate (handle);

    return result;
}
