#include "tests/support/SelfSignedCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace
{
    struct KeyDeleter
    {
        void operator() (EVP_PKEY* key) const noexcept { EVP_PKEY_free (key); }
    };

    struct CertificateDeleter
    {
        void operator() (X509* certificate) const noexcept { X509_free (certificate); }
    };

    struct BioDeleter
    {
        void operator() (BIO* bio) const noexcept { BIO_free (bio); }
    };

    bool addExtension (X509& certificate, int nid, const char* value)
    {
        X509V3_CTX extensionContext;
        X509V3_set_ctx_nodb (&extensionContext);
        // Issuer and subject are both this certificate, because it signs itself.
        X509V3_set_ctx (&extensionContext, &certificate, &certificate, nullptr, nullptr, 0);

        X509_EXTENSION* extension = X509V3_EXT_conf_nid (nullptr, &extensionContext, nid, value);
        if (extension == nullptr)
            return false;

        // X509_add_ext stores a copy, so the local extension is freed whether or not the add
        // worked.
        const bool added = X509_add_ext (&certificate, extension, -1) == 1;
        X509_EXTENSION_free (extension);
        return added;
    }

    // A one-day certificate for the loopback address, its own issuer, so a client can pin it as its only CA.
    std::unique_ptr<X509, CertificateDeleter> makeCertificate (EVP_PKEY& key)
    {
        std::unique_ptr<X509, CertificateDeleter> certificate (X509_new());
        if (certificate == nullptr)
            return {};

        // Version field 2 means X.509 version 3, which extensions require.
        X509_set_version (certificate.get(), 2);
        // nextInt (1 << 30) yields 0 to 2^30 - 1, so adding one keeps the serial between 1 and
        // 2^30 and never zero.
        ASN1_INTEGER_set (X509_get_serialNumber (certificate.get()),
                          (long) juce::Random::getSystemRandom().nextInt (1 << 30) + 1);
        // The certificate is valid from an hour ago until a day ahead, so a small clock difference
        // between client and server does not reject it.
        X509_gmtime_adj (X509_getm_notBefore (certificate.get()), -3600);
        X509_gmtime_adj (X509_getm_notAfter (certificate.get()), 24 * 3600);
        X509_set_pubkey (certificate.get(), &key);

        X509_NAME* name = X509_get_subject_name (certificate.get());
        X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("127.0.0.1"), -1,
                                    -1, 0);
        X509_set_issuer_name (certificate.get(), name);

        const bool extended = addExtension (*certificate, NID_basic_constraints, "critical,CA:TRUE") &&
                              addExtension (*certificate, NID_subject_key_identifier, "hash") &&
                              addExtension (*certificate, NID_subject_alt_name, "IP:127.0.0.1");

        // A failed extension or signature returns null instead of a partial or unsigned
        // certificate.
        if (! extended || X509_sign (certificate.get(), &key, EVP_sha256()) == 0)
            return {};

        return certificate;
    }

    juce::String toPem (X509& certificate)
    {
        std::unique_ptr<BIO, BioDeleter> bio (BIO_new (BIO_s_mem()));
        if (bio == nullptr || PEM_write_bio_X509 (bio.get(), &certificate) != 1)
            return {};

        char* data = nullptr;
        const auto length = BIO_get_mem_data (bio.get(), &data);
        // The text is copied by the returned length before the BIO, which owns that memory, is
        // freed.
        return juce::String (data, (size_t) length);
    }
} // namespace

void SelfSignedCertificate::ContextDeleter::operator() (SSL_CTX* contextToFree) const noexcept
{
    SSL_CTX_free (contextToFree);
}

SelfSignedCertificate::SelfSignedCertificate()
{
    std::unique_ptr<EVP_PKEY, KeyDeleter> key (EVP_EC_gen ("P-256"));
    if (key == nullptr)
        return;

    const auto certificate = makeCertificate (*key);
    if (certificate == nullptr)
        return;

    std::unique_ptr<SSL_CTX, ContextDeleter> serverContext (SSL_CTX_new (TLS_server_method()));
    if (serverContext == nullptr || SSL_CTX_use_certificate (serverContext.get(), certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey (serverContext.get(), key.get()) != 1)
        return;

    pem = toPem (*certificate);
    // The context is kept only when the PEM text exists too, so a valid object always has both.
    if (pem.isNotEmpty())
        context = std::move (serverContext);
}

SelfSignedCertificate::~SelfSignedCertificate() = default;
