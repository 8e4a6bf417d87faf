#pragma once

#include "shared/readers/JsonValue.h"

#include <optional>

/** A "pluginAccount" answer: the account's plan and its storage, each member read by its type and range.
    A member of another type or out of range reads as missing: an empty tier, 0 bytes, limited storage.
*/
struct AccountAnswer
{
    juce::String tier; // the service's name of the plan ("free", "pro"); empty when missing
    juce::int64 bytesUsed = 0;
    juce::int64 storageLimit = 0;
    bool unlimited = false;

    /** The answer's record; nothing when the answer is no object at all. */
    static std::optional<AccountAnswer> read (const JsonValue& answer);

    bool operator== (const AccountAnswer&) const = default;
};
