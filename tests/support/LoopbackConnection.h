#pragma once

#include <juce_core/juce_core.h>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

/** One accepted client connection of the fake service, plain TCP or TLS over it.
    Its reads and writes block; shutdown() from another thread wakes them. */
class LoopbackConnection
{
public:
    /** Takes ownership of the accepted socket; with a context the connection speaks TLS. */
    LoopbackConnection (int socketToUse, SSL_CTX* tlsContext);
    ~LoopbackConnection();

    /** Completes the TLS handshake; true at once for plain connections. */
    bool handshake();

    /** Reads what is there, up to maxBytes; 0 when the peer closed, the connection failed or was shut down. */
    int read (void* buffer, int maxBytes);

    /** Writes all the bytes; false when the connection failed. */
    bool write (const void* data, size_t numBytes);
    bool write (const juce::String& text) { return write (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    /** Ends both directions at once; safe to call from any thread, any number of times. */
    void shutdown() noexcept;

private:
    int socket;
    SSL* tls = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopbackConnection)
};
