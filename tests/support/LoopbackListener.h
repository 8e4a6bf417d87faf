#pragma once

#include "tests/support/LoopbackConnection.h"

#include <memory>

/** The fake service's listening socket on 127.0.0.1 (never any other address), plain or TLS with a
    certificate made for the purpose. TLS exists in the Linux build only. */
class LoopbackListener
{
public:
    /** Port 0 lets the system pick a free one. */
    LoopbackListener (int port, bool useTls);
    ~LoopbackListener();

    /** The port listened on; 0 when listening failed (a fixed port already taken, or TLS unavailable). */
    int getPort() const noexcept { return port; }

    /** The TLS certificate as PEM, for a client to trust exactly it; empty for a plain listener. */
    juce::String getCertificatePem() const;

    /** Blocks until a client connects; nullptr once shut down or when listening failed. */
    std::unique_ptr<LoopbackConnection> accept();

    /** Wakes a blocked accept() and makes every later one return nullptr; safe from any thread. */
    void shutdown() noexcept;

private:
    struct Native;

    std::unique_ptr<Native> native;
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopbackListener)
};
