#include "mixvane/service/SessionStore.h"
#include "tests/fuzz/FuzzJuce.h"
#include "tests/service/MemoryCredentialStore.h"

// The blob of the stored session as the credential store hands it back when a plug-in loads.

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    MemoryCredentialStore credentials;
    SessionStore store (credentials, "velmora-test");
    credentials.entries[store.sessionCredentialTarget()] = juce::MemoryBlock (bytes, size);

    // What loads must save and load again as the same account.
    if (const auto session = store.loadSession())
    {
        store.saveSession (*session);
        const auto again = store.loadSession();

        if (! again.has_value() || again->uid != session->uid || again->userName != session->userName ||
            again->refreshToken != session->refreshToken)
            __builtin_trap();
    }

    return 0;
}
