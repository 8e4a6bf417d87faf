#include "platform/HttpPut.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <memory>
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

    // Split without decoding or escaping, so the path and query go out byte for byte as the storage signed them.
    std::optional<Address> crackAddress (const juce::String& url)
    {
        const std::wstring text (url.toWideCharPointer());

        URL_COMPONENTS parts {};
        parts.dwStructSize = sizeof (parts);
        parts.dwHostNameLength = (DWORD) -1;
        parts.dwUrlPathLength = (DWORD) -1;
        parts.dwExtraInfoLength = (DWORD) -1;

        if (WinHttpCrackUrl (text.c_str(), 0, 0, &parts) == FALSE || parts.lpszHostName == nullptr || parts.dwHostNameLength == 0)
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
                return HttpPut::timedOut;
            case WSAHOST_NOT_FOUND:
            case WSANO_DATA:
                return HttpPut::nameNotResolved;
            case WSAECONNREFUSED:
            case WSAENETUNREACH:
            case WSAEHOSTUNREACH:
                return HttpPut::cannotConnect;
            case WSAECONNRESET:
            case WSAECONNABORTED:
            case WSAENOTCONN:
            case WSAESHUTDOWN:
                return HttpPut::connectionError;
            default:
                return (int) code;
        }
    }

    HttpPut::Result lastNetworkFailure()
    {
        return HttpPut::Result { HttpPut::Outcome::networkFailed, 0, toWinHttpError (GetLastError()) };
    }

    // Writes one block, piece after piece, counting every byte the connection took.
    bool writeBlock (HINTERNET request, const char* block, int count, juce::int64& sent)
    {
        for (int written = 0; written < count;)
        {
            DWORD piece = 0;

            if (WinHttpWriteData (request, block + written, (DWORD) (count - written), &piece) == FALSE)
                return false;

            if (piece == 0)
            {
                SetLastError (ERROR_WINHTTP_CONNECTION_ERROR);
                return false;
            }

            written += (int) piece;
            sent += (juce::int64) piece;
        }

        return true;
    }
} // namespace

HttpPut::Result HttpPut::send (const Request& request, Body& body)
{
    const auto address = crackAddress (request.url);
    if (! address)
        return HttpPut::Result { Outcome::invalidAddress };

    // WinHTTP trusts only the system's certificate store; a private authority cannot stand in for it here,
    // and trusting the system's besides it would widen what the caller asked to trust.
    if (request.certificateAuthorityFile != juce::File())
        return HttpPut::Result { Outcome::networkFailed, 0, ERROR_WINHTTP_SECURE_FAILURE };

    const InternetHandle session (WinHttpOpen (request.userAgent.toWideCharPointer(),
                                               WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                               WINHTTP_NO_PROXY_NAME,
                                               WINHTTP_NO_PROXY_BYPASS,
                                               0));
    if (session == nullptr)
        return lastNetworkFailure();

    WinHttpSetTimeouts (session.get(), 0, request.timeouts.connectMilliseconds, request.timeouts.sendMilliseconds, request.timeouts.receiveMilliseconds);

    const InternetHandle connection (WinHttpConnect (session.get(), address->host.c_str(), address->port, 0));
    if (connection == nullptr)
        return lastNetworkFailure();

    // No security flags are ever relaxed: the storage's certificate is always verified.
    const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY | (address->secure ? WINHTTP_FLAG_SECURE : 0);
    const InternetHandle put (WinHttpOpenRequest (connection.get(), L"PUT", address->pathAndQuery.c_str(), nullptr,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (put == nullptr)
        return lastNetworkFailure();

    // The body's length goes out in the caller's Content-Length header alone.
    const auto headers = makeHeaderBlock (request.headerLines);
    if (WinHttpSendRequest (put.get(), headers.c_str(), (DWORD) -1, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) == FALSE)
        return lastNetworkFailure();

    juce::HeapBlock<char> block ((size_t) blockBytes);
    juce::int64 sent = 0;

    while (sent < request.contentLength)
    {
        const auto wanted = (int) juce::jmin ((juce::int64) blockBytes, request.contentLength - sent);
        const auto count = body.read (block.get(), wanted);

        // A source that ends early cannot fill the length already announced.
        if (count <= 0)
            return HttpPut::Result { Outcome::bodyFailed };

        if (! writeBlock (put.get(), block.get(), juce::jmin (count, wanted), sent))
            return lastNetworkFailure();

        if (! body.keepGoing (sent))
            return HttpPut::Result { Outcome::stopped };
    }

    if (WinHttpReceiveResponse (put.get(), nullptr) == FALSE)
        return lastNetworkFailure();

    DWORD status = 0;
    DWORD statusSize = sizeof (status);
    WinHttpQueryHeaders (put.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                         &status, &statusSize, WINHTTP_NO_HEADER_INDEX);

    return HttpPut::Result { Outcome::answered, (int) status };
}
