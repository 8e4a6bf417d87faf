/*
 * Implements a client connection over a POSIX socket, with an OpenSSL session on the same
 * descriptor when a TLS context is given. The handshake, reads and writes go through the session
 * when it exists and straight to the socket otherwise. shutdown() always acts on the raw socket,
 * so it also ends a blocked TLS read.
 */
#include "tests/support/LoopbackConnection.h"

#include <openssl/ssl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

LoopbackConnection::LoopbackConnection (int socketToUse, SSL_CTX* tlsContext)
    : socket (socketToUse)
{
    // A null context, or an SSL_new that fails, leaves tls null, so the connection then reads and
    // writes as plain.
    if (tlsContext != nullptr)
    {
        tls = SSL_new (tlsContext);
        if (tls != nullptr)
            SSL_set_fd (tls, socket);
    }
}

LoopbackConnection::~LoopbackConnection()
{
    if (tls != nullptr)
        SSL_free (tls);

    ::close (socket);
}

bool LoopbackConnection::handshake()
{
    if (tls == nullptr)
        return true;

    return SSL_accept (tls) == 1;
}

int LoopbackConnection::read (void* buffer, int maxBytes)
{
    if (tls != nullptr)
    {
        const int count = SSL_read (tls, buffer, maxBytes);
        return count > 0 ? count : 0;
    }

    // recv is started again when a signal interrupts it; any other failure reads as 0, the same as
    // a closed peer.
    for (;;)
    {
        const auto count = ::recv (socket, buffer, (size_t) maxBytes, 0);
        if (count >= 0)
            return (int) count;

        if (errno != EINTR)
            return 0;
    }
}

bool LoopbackConnection::write (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        // Writes go in pieces of at most 1 MiB (1 << 20 bytes): 2.5 MiB takes at least three
        // calls, and a short write moves bytes on only by what was sent.
        const int chunk = (int) juce::jmin (numBytes, (size_t) (1 << 20));
        long written = 0;

        if (tls != nullptr)
        {
            written = SSL_write (tls, bytes, chunk);
        }
        else
        {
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

void LoopbackConnection::shutdown() noexcept
{
    ::shutdown (socket, SHUT_RDWR);
}
