/*
 * Provides the Windows listener, plain TCP only: Winsock is started for each listener, a socket is
 * bound to the loopback address, and each accepted client becomes a SocketConnection. Every
 * blocking step first polls with select in 50 ms steps and checks an atomic stopped flag between
 * them. So shutdown() of a connection or of the listener only needs to set that flag for a waiting
 * thread to give up within one step.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/support/LoopbackListener.h"

#include <atomic>

namespace
{
    // Blocking calls wait in short steps, so that shutdown() wakes them whatever the socket layer
    // does with a socket shut down under a waiting thread.
    constexpr long pollMicroseconds = 50 * 1000;

    /** Waits until the socket is readable (or writable); false once stopped or on an error. */
    bool waitUntilReady (SOCKET socket, bool forWriting, const std::atomic<bool>& stopped)
    {
        // A zero result is a time-out, and the loop checks stopped again, so a flag set by
        // shutdown() is seen at most about 50 ms later; Winsock ignores the first argument of
        // select.
        while (! stopped)
        {
            fd_set sockets;
            FD_ZERO (&sockets);
            FD_SET (socket, &sockets);
            timeval timeout { 0, pollMicroseconds };

            const int ready =
                ::select (0, forWriting ? nullptr : &sockets, forWriting ? &sockets : nullptr, nullptr, &timeout);
            if (ready > 0)
                return true;

            if (ready < 0)
                return false;
        }

        return false;
    }

    class SocketConnection final : public LoopbackConnection
    {
    public:
        explicit SocketConnection (SOCKET socketToUse)
            : socket (socketToUse)
        {
        }

        ~SocketConnection() override { ::closesocket (socket); }

        bool handshake() override { return true; }

        int read (void* buffer, int maxBytes) override
        {
            // recv gives 0 for a closed peer and SOCKET_ERROR on failure; both, like a stop, read
            // as 0.
            if (! waitUntilReady (socket, false, stopped))
                return 0;

            const int count = ::recv (socket, static_cast<char*> (buffer), maxBytes, 0);
            return count > 0 ? count : 0;
        }

        bool write (const void* data, size_t numBytes) override
        {
            auto* bytes = static_cast<const char*> (data);

            while (numBytes > 0)
            {
                // Each piece waits for the socket to be writable first, so a stalled peer cannot
                // keep write() blocked past a shutdown().
                if (! waitUntilReady (socket, true, stopped))
                    return false;

                const int written = ::send (socket, bytes, (int) juce::jmin (numBytes, (size_t) (1 << 20)), 0);
                if (written <= 0)
                    return false;

                bytes += written;
                numBytes -= (size_t) written;
            }

            return true;
        }

        void shutdown() noexcept override
        {
            // stopped is set before the socket is shut down, so the poll in a blocked read or
            // write ends even if the shut-down socket never becomes ready.
            stopped = true;
            ::shutdown (socket, SD_BOTH);
        }

    private:
        SOCKET socket;
        std::atomic<bool> stopped { false };
    };
} // namespace

struct LoopbackListener::Native
{
    bool started = false;
    SOCKET socket = INVALID_SOCKET;
    std::atomic<bool> stopped { false };
};

LoopbackListener::LoopbackListener (int portToUse, bool useTls)
    : native (std::make_unique<Native>())
{
    // The Windows build has no TLS server: its HTTP client cannot be told to trust a test certificate.
    jassert (! useTls);
    // When TLS is asked for and the assertion is compiled out, the constructor returns before
    // starting Winsock, leaving port 0.
    if (useTls)
        return;

    WSADATA data;
    // started records a successful WSAStartup, so the destructor calls WSACleanup only to match
    // one.
    native->started = ::WSAStartup (MAKEWORD (2, 2), &data) == 0;
    if (! native->started)
        return;

    native->socket = ::socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (native->socket == INVALID_SOCKET)
        return;

    // A fixed port must be free, never shared with another listener.
    const BOOL exclusive = TRUE;
    ::setsockopt (native->socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*> (&exclusive),
                  sizeof (exclusive));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons ((u_short) portToUse);

    // A failed bind or listen returns with port 0; with portToUse 0, getsockname then reads back
    // the port the system chose.
    if (::bind (native->socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 ||
        ::listen (native->socket, 64) != 0)
        return;

    int length = sizeof (address);
    if (::getsockname (native->socket, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        port = ntohs (address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    if (native->socket != INVALID_SOCKET)
        ::closesocket (native->socket);

    if (native->started)
        ::WSACleanup();
}

juce::String LoopbackListener::getCertificatePem() const
{
    return {};
}

std::unique_ptr<LoopbackConnection> LoopbackListener::accept()
{
    // One poll-wait and then one accept: nullptr when listening failed, when shutdown() set
    // stopped, or when select fails.
    if (port == 0 || ! waitUntilReady (native->socket, false, native->stopped))
        return nullptr;

    const SOCKET client = ::accept (native->socket, nullptr, nullptr);
    if (client == INVALID_SOCKET)
        return nullptr;

    return std::make_unique<SocketConnection> (client);
}

void LoopbackListener::shutdown() noexcept
{
    // Only the flag is set: the select poll in accept() sees it within about 50 ms, and the
    // listening socket stays open until the destructor closes it.
    native->stopped = true;
}
