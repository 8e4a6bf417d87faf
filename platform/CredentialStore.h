#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The current user's store of secrets kept by the operating system, one entry per target name.

    An entry holds a blob of at most maxBlobBytes, the limit of a generic credential on every platform
    we ship on; a longer blob is refused and leaves the entry as it was. Calls may block while the
    system's service answers, so they belong on the message thread, never on the audio thread.
*/
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    static constexpr size_t maxBlobBytes = 2560;

    /** Writes or replaces the entry; false when it was not stored by the system (a store may then
        still keep it for the life of the process).
    */
    virtual bool write (const juce::String& target, const juce::String& userName, const juce::MemoryBlock& blob) = 0;

    /** The entry's blob; nothing when there is no entry or the store cannot be read. */
    virtual std::optional<juce::MemoryBlock> read (const juce::String& target) = 0;

    /** Deletes the entry; false when an entry may remain. */
    virtual bool remove (const juce::String& target) = 0;

    /** True when entries outlive the process, i.e. the system's store answers. */
    virtual bool isPersistent() = 0;

    /** The system's store for the current user, shared by every instance of the module. Where the
        system keeps no store, entries last only as long as the process.
    */
    static CredentialStore& system();
};
