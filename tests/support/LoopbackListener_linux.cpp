/*
 * Provides the Linux listener: a TCP socket bound to the loopback address whose accept() hands
 * each client to a SocketConnection, with an OpenSSL session over it when a self-signed
 * certificate was made. The constructor leaves port at 0 on any failure, and accept() checks that
 * before touching the socket. shutdown() sets a flag and then shuts the listening socket down, so
 * a thread blocked in accept4 wakes with an error and the loop stops instead of retrying.
 */
#include "tests/support/LoopbackListener.h"

#include "tests/support/SelfSignedCertificate.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace
{
    // A socket connection, with TLS over it when the listener has a certificate.
    class SocketConnection final : public LoopbackConnection
    {
    public:
        // When SSL_new fails, tls stays null and the connection then reads and writes the socket
        // as plain.
        SocketConnection (int socketToUse, SSL_CTX* tlsContext)
            : socket (socketToUse)
        {
            if (tlsContext != nullptr)
            {
                tls = SSL_new (tlsContext);
                if (tls != nullptr)
                    SSL_set_fd (tls, socket);
            }
        }

        ~SocketConnection() override
        {
            if (tls != nullptr)
                SSL_free (tls);

            ::close (socket);
        }

        bool handshake() override
        {
            // OpenSSL writes with write(2): a peer that has gone must give EPIPE, never kill the test program.
            sigset_t signals;
            sigemptyset (&signals);
            sigaddset (&signals, SIGPIPE);
            // A signal mask belongs only to the calling thread, so it is set here on each thread
            // that serves a connection, and before the plain early return as well.
            pthread_sigmask (SIG_BLOCK, &signals, nullptr);

            if (tls == nullptr)
                return true;

            return SSL_accept (tls) == 1;
        }

        int read (void* buffer, int maxBytes) override
        {
            if (tls != nullptr)
            {
                const int count = SSL_read (tls, buffer, maxBytes);
                // SSL_read gives 0 or a negative code on close, error or shutdown; all of them
                // become 0, which callers take as the end of the connection.
                return count > 0 ? count : 0;
            }

            for (;;)
            {
                const auto count = ::recv (socket, buffer, (size_t) maxBytes, 0);
                if (count >= 0)
                    return (int) count;

                if (errno != EINTR)
                    return 0;
            }
        }

        bool write (const void* data, size_t numBytes) override
        {
            auto* bytes = static_cast<const char*> (data);

            while (numBytes > 0)
            {
                // Pieces of at most 1 MiB: a 2.5 MiB body takes at least three calls, and a short
                // write moves bytes on only by what was written.
                const int chunk = (int) juce::jmin (numBytes, (size_t) (1 << 20));
                long written = 0;

                if (tls != nullptr)
                {
                    written = SSL_write (tls, bytes, chunk);
                }
                else
                {
                    // MSG_NOSIGNAL makes a send to a gone peer fail with EPIPE rather than raise
                    // SIGPIPE; an interrupted send is tried again with the same piece.
                    written = ::send (socket, bytes, (size_t) chunk, MSG_NOSIGNAL);
                    if (written < 0 && errno == EINTR)
                        continue;
                }

                if (written <= 0)
                    return false;

                bytes += written;
                numBytes -= (size_t) written;
            }

            return true;
        }

        void shutdown() noexcept override { ::shutdown (socket, SHUT_RDWR); }

    private:
        int socket;
        SSL* tls = nullptr;
    };
} // namespace

struct LoopbackListener::Native
{
    int socket = -1;
    std::unique_ptr<SelfSignedCertificate> certificate;
    std::atomic<bool> stopped { false };
};

LoopbackListener::LoopbackListener (int portToUse, bool useTls)
    : native (std::make_unique<Native>())
{
    if (useTls)
    {
        native->certificate = std::make_unique<SelfSignedCertificate>();
        // Without a valid certificate the constructor returns before opening a socket, so port
        // stays 0 and accept() returns nullptr at once.
        if (! native->certificate->isValid())
            return;
    }

    native->socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (native->socket < 0)
        return;

    // SO_REUSEADDR lets a fixed port be bound again while connections of an earlier listener on it
    // still linger in TIME_WAIT.
    const int enable = 1;
    ::setsockopt (native->socket, SOL_SOCKET, SO_REUSEADDR, &enable, sizeof (enable));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons ((uint16_t) portToUse);

    // A failed bind (a fixed port already taken) or listen returns with port still 0; the
    // destructor closes the socket.
    if (::bind (native->socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 ||
        ::listen (native->socket, 64) != 0)
        return;

    socklen_t length = sizeof (address);
    // With portToUse 0 the system chose the port at bind, and getsockname reads it back, so
    // getPort() reports the real one.
    if (::getsockname (native->socket, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        port = ntohs (address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    if (native->socket >= 0)
        ::close (native->socket);
}

juce::String LoopbackListener::getCertificatePem() const
{
    return native->certificate != nullptr ? native->certificate->getPem() : juce::String();
}

std::unique_ptr<LoopbackConnection> LoopbackListener::accept()
{
    // EINTR and ECONNABORTED (a client that left before being accepted) are retried; any other
    // error, such as the one after shutdown(), ends the loop with nullptr.
    while (port != 0 && ! native->stopped)
    {
        const int client = ::accept4 (native->socket, nullptr, nullptr, SOCK_CLOEXEC);

        if (client >= 0)
            return std::make_unique<SocketConnection> (
                client, native->certificate != nullptr ? native->certificate->getServerContext() : nullptr);

        if (errno != EINTR && errno != ECONNABORTED)
            break;
    }

    return nullptr;
}

void LoopbackListener::shutdown() noexcept
{
    // The flag is set before the socket is shut down, so an accept4 woken with EINTR does not wait
    // again.
    native->stopped = true;

    // Shutting the socket down wakes a thread blocked in accept.
    if (native->socket >= 0)
        ::shutdown (native->socket, SHUT_RDWR);
}
