#pragma once

#include <juce_core/juce_core.h>

/** The account figures that the editor's header and storage footer show. */
struct AccountInfo
{
    juce::String userName;
    juce::String tier; // as the service names it; empty while not loaded yet, or when the answer had none
    juce::int64 bytesUsed = 0;
    juce::int64 storageLimit = 0;
    bool unlimited = false;
    bool answered = false; // an account answer has been read, with or without a tier

    /** True once the service has told the account's figures. */
    bool isKnown() const noexcept { return answered || tier.isNotEmpty(); }
};
