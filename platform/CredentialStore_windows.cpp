#include "platform/CredentialStore.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
#include <wincred.h>

namespace
{
    struct CredentialDeleter
    {
        void operator() (CREDENTIALW* credential) const noexcept { CredFree (credential); }
    };

    using ReadCredential = std::unique_ptr<CREDENTIALW, CredentialDeleter>;

    // The Credential Manager names its entries with wide strings; the conversion must outlive the call.
    std::wstring toWide (const juce::String& text)
    {
        return text.toWideCharPointer();
    }

    /** Generic credentials of the Windows Credential Manager, kept for this user on this computer. */
    class WindowsCredentialStore final : public CredentialStore
    {
    public:
        bool write (const juce::String& target, const juce::String& userName, const juce::MemoryBlock& blob) override
        {
            if (blob.getSize() > maxBlobBytes)
                return false;

            auto targetName = toWide (target);
            auto user = toWide (userName);

            CREDENTIALW credential {};
            credential.Type = CRED_TYPE_GENERIC;
            credential.TargetName = targetName.data();
            credential.UserName = user.data();
            credential.CredentialBlobSize = (DWORD) blob.getSize();
            credential.CredentialBlob =
                blob.isEmpty() ? nullptr : static_cast<LPBYTE> (const_cast<void*> (blob.getData()));
            credential.Persist = CRED_PERSIST_LOCAL_MACHINE;

            return CredWriteW (&credential, 0) != FALSE;
        }

        std::optional<juce::MemoryBlock> read (const juce::String& target) override
        {
            const auto found = readCredential (target).credential;

            // An entry longer than any we write is not ours to trust.
            if (found == nullptr || found->CredentialBlobSize > maxBlobBytes)
                return std::nullopt;

            if (found->CredentialBlobSize == 0 || found->CredentialBlob == nullptr)
                return juce::MemoryBlock();

            return juce::MemoryBlock (found->CredentialBlob, found->CredentialBlobSize);
        }

        bool remove (const juce::String& target) override
        {
            const auto targetName = toWide (target);

            if (CredDeleteW (targetName.c_str(), CRED_TYPE_GENERIC, 0) != FALSE)
                return true;

            // No entry left is what a removal wants.
            return GetLastError() == ERROR_NOT_FOUND;
        }

        bool isPersistent() override
        {
            // A read that finds nothing proves that the Credential Manager answers for this logon session.
            const auto probe = readCredential ("com.velmora.plugin.probe");
            return probe.credential != nullptr || probe.error == ERROR_NOT_FOUND;
        }

    private:
        struct ReadOutcome
        {
            ReadCredential credential;
            DWORD error = ERROR_SUCCESS;
        };

        static ReadOutcome readCredential (const juce::String& target)
        {
            const auto targetName = toWide (target);
            CREDENTIALW* credential = nullptr;

            if (CredReadW (targetName.c_str(), CRED_TYPE_GENERIC, 0, &credential) == FALSE)
                return { nullptr, GetLastError() };

            return { ReadCredential (credential), ERROR_SUCCESS };
        }
    };
} // namespace

CredentialStore& CredentialStore::system()
{
    static WindowsCredentialStore store;
    return store;
}
