/*
 * An in-memory credential store for tests: write refuses blobs over maxBlobBytes but still counts
 * the attempt, read counts every lookup whether or not it finds the target, and remove always
 * succeeds without counting. A test can read the entries map and both counters directly.
 */
#pragma once

#include "platform/CredentialStore.h"

#include <map>

/** A credential store in memory that counts what is asked of it. */
class MemoryCredentialStore final : public CredentialStore
{
public:
    bool write (const juce::String& target, const juce::String&, const juce::MemoryBlock& blob) override
    {
        /* Counted before the size check, so a refused write still raises writeCount. */
        ++writeCount;

        if (blob.getSize() > maxBlobBytes)
            return false;

        /* A second write to the same target replaces the first blob. */
        entries[target] = blob;
        return true;
    }

    std::optional<juce::MemoryBlock> read (const juce::String& target) override
    {
        ++readCount;

        if (const auto entry = entries.find (target); entry != entries.end())
            return entry->second;

        return std::nullopt;
    }

    bool remove (const juce::String& target) override
    {
        entries.erase (target);
        return true;
    }

    /* Reports false because entries live only as long as this object. */
    bool isPersistent() override { return false; }

    std::map<juce::String, juce::MemoryBlock> entries;
    int readCount = 0;
    int writeCount = 0;
};
