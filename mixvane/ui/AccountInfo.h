#pragma once

#include <juce_core/juce_core.h>

/** The account figures that the editor's header and storage footer show. */
struct AccountInfo
{
    juce::String userName;
    juce::String tier; // as the service names it; empty while not loaded yet
    juce::int64 bytesUsed = 0;
    juce::int64 storageLimit = 0;
    bool unlimited = false;

    /** True once the service has told the account's tier. */
    bool isKnown() const noexcept { return tier.isNotEmpty(); }
};
