#pragma once

#include <juce_core/juce_core.h>

/** One accepted client connection of the fake service, made by a LoopbackListener.
    Its reads and writes block; shutdown() from another thread wakes them. */
class LoopbackConnection
{
public:
    virtual ~LoopbackConnection() = default;

    /** Completes the TLS handshake; true at once for plain connections. */
    virtual bool handshake() = 0;

    /** Reads what is there, up to maxBytes; 0 when the peer closed, the connection failed or was shut down. */
    virtual int read (void* buffer, int maxBytes) = 0;

    /** Writes all the bytes; false when the connection failed. */
    virtual bool write (const void* data, size_t numBytes) = 0;
    bool write (const juce::String& text) { return write (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    /** Ends both directions at once; safe to call from any thread, any number of times. */
    virtual void shutdown() noexcept = 0;
};
