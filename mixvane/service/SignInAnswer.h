#pragma once

#include "shared/readers/JsonValue.h"

#include <optional>

/** The identity service's answer to a sign-in with a custom token: the account's id, its tokens and the id
    token's lifetime. An unreadable lifetime reads as 0 seconds, so that the next call refreshes first.
*/
struct SignInAnswer
{
    juce::String localId;
    juce::String idToken;
    juce::String refreshToken;
    juce::int64 expiresInSeconds = 0;

    /** The answer's record; nothing when the id or either token is missing or no text, since without any
        of them the session could be neither stored nor refreshed.
    */
    static std::optional<SignInAnswer> read (const JsonValue& answer);

    bool operator== (const SignInAnswer&) const = default;
};
