#pragma once

#include <juce_core/juce_core.h>

#include <memory>

typedef struct ssl_ctx_st SSL_CTX;

/** A throw-away TLS identity for 127.0.0.1: a fresh key and self-signed certificate made in memory,
    served by a server context and written as PEM so that a client can trust exactly this certificate. */
class SelfSignedCertificate
{
public:
    SelfSignedCertificate();
    ~SelfSignedCertificate();

    /** False when OpenSSL could not make the key, the certificate or the context. */
    bool isValid() const noexcept { return context != nullptr; }

    /** The server context that presents the certificate; owned by this object. */
    SSL_CTX* getServerContext() const noexcept { return context.get(); }

    /** The certificate in PEM form. */
    const juce::String& getPem() const noexcept { return pem; }

private:
    struct ContextDeleter
    {
        void operator() (SSL_CTX*) const noexcept;
    };

    std::unique_ptr<SSL_CTX, ContextDeleter> context;
    juce::String pem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelfSignedCertificate)
};
