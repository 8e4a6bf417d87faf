#include "platform/CredentialStore.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace
{
    const SecretSchema& sessionSchema()
    {
        static const SecretSchema schema { "com.velmora.plugin.Session",
                                           SECRET_SCHEMA_DONT_MATCH_NAME,
                                           { { "target", SECRET_SCHEMA_ATTRIBUTE_STRING },
                                             { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
                                             { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
                                           0,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr };

        return schema;
    }

    // Frees a GError on every path; its message is never logged, it may name the item.
    struct ScopedError
    {
        ~ScopedError() { g_clear_error (&error); }
        GError* error = nullptr;
    };

    bool isSocket (const juce::String& path)
    {
        struct stat status
        {
        };

        return stat (path.toRawUTF8(), &status) == 0 && S_ISSOCK (status.st_mode);
    }

    // Without a session bus, GLib would autolaunch one through dbus-launch, with a keyring daemon that
    // outlives the host: a bus is only used where the session already has one, named in the environment
    // or at the runtime folder's "bus" socket.
    bool hasSessionBus()
    {
        if (const auto* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != 0)
            return true;

        const auto* runtimeFolder = std::getenv ("XDG_RUNTIME_DIR");
        return runtimeFolder != nullptr && *runtimeFolder != 0 && isSocket (juce::String (runtimeFolder) + "/bus");
    }

    /** The freedesktop Secret Service (GNOME Keyring, KWallet) through libsecret, items in the default
        collection. When no Secret Service answers, or the session has no bus to reach one, entries are
        kept in this process only, never in a plain file.
    */
    class SecretServiceCredentialStore final : public CredentialStore
    {
    public:
        bool write (const juce::String& target, const juce::String& userName, const juce::MemoryBlock& blob) override
        {
            if (blob.getSize() > maxBlobBytes)
                return false;

            // Secrets are stored as text; the blob is UTF-8 without a terminator.
            if (! hasSessionBus())
            {
                const juce::ScopedLock scopedLock (lock);
                processOnlyEntries[target] = blob;
                return false;
            }

            const auto secret = blob.toString();
            const auto label = "Velmora sign-in (" + target + ")";
            ScopedError failure;

            const auto stored = secret_password_store_sync (
                &sessionSchema(), SECRET_COLLECTION_DEFAULT, label.toRawUTF8(), secret.toRawUTF8(), nullptr,
                &failure.error, "target", target.toRawUTF8(), "user", userName.toRawUTF8(), nullptr);

            const juce::ScopedLock scopedLock (lock);

            if (stored != FALSE)
            {
                processOnlyEntries.erase (target);
                return true;
            }

            processOnlyEntries[target] = blob;
            return false;
        }

        std::optional<juce::MemoryBlock> read (const juce::String& target) override
        {
            // An entry kept here is newer than the service's: a successful write removes it.
            {
                const juce::ScopedLock scopedLock (lock);

                if (const auto entry = processOnlyEntries.find (target); entry != processOnlyEntries.end())
                    return entry->second;
            }

            if (! hasSessionBus())
                return std::nullopt;

            ScopedError failure;
            auto* secret = secret_password_lookup_sync (&sessionSchema(), nullptr, &failure.error, "target",
                                                        target.toRawUTF8(), nullptr);

            if (secret == nullptr)
                return std::nullopt;

            const auto size = std::strlen (secret);
            std::optional<juce::MemoryBlock> blob;

            // An entry longer than any we write is not ours to trust.
            if (size <= maxBlobBytes)
                blob = juce::MemoryBlock (secret, size);

            secret_password_free (secret);
            return blob;
        }

        bool remove (const juce::String& target) override
        {
            {
                const juce::ScopedLock scopedLock (lock);
                processOnlyEntries.erase (target);
            }

            // An entry of an earlier session may remain in a store that this session cannot reach.
            if (! hasSessionBus())
                return false;

            ScopedError failure;
            secret_password_clear_sync (&sessionSchema(), nullptr, &failure.error, "target", target.toRawUTF8(),
                                        nullptr);

            return failure.error == nullptr;
        }

        bool isPersistent() override
        {
            if (! hasSessionBus())
                return false;

            // A lookup that finds nothing without an error proves that the service answers.
            ScopedError failure;
            auto* secret = secret_password_lookup_sync (&sessionSchema(), nullptr, &failure.error, "target",
                                                        "com.velmora.plugin.probe", nullptr);

            if (secret != nullptr)
                secret_password_free (secret);

            return failure.error == nullptr;
        }

    private:
        juce::CriticalSection lock;
        std::map<juce::String, juce::MemoryBlock> processOnlyEntries;
    };
} // namespace

CredentialStore& CredentialStore::system()
{
    static SecretServiceCredentialStore store;
    return store;
}
