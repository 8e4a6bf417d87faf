#pragma once

#include "mixvane/service/AccountSession.h"

/** A signed-in account for the test rigs, written once: the account's texts, with the values most rigs use,
    in the two forms a session takes, in memory after a sign-in and as the credential store keeps it.

    @code
    processor.session = SignedInSession ("uid-1").withIdTokenUntil (now + SignedInSession::anHour);
    @endcode
*/
struct SignedInSession
{
    explicit SignedInSession (juce::String uidToUse = "u1", juce::String userNameToUse = {},
                              juce::String refreshTokenToUse = "refresh-token")
        : uid (std::move (uidToUse))
        , userName (std::move (userNameToUse))
        , refreshToken (std::move (refreshTokenToUse))
    {
    }

    static constexpr juce::int64 anHour = 3'600'000;

    /** The session in memory, its id token good until the given time: calls before then go out without a
        refresh first.
    */
    AccountSession withIdTokenUntil (juce::int64 idTokenExpiry, const juce::String& idToken = "id-token") const
    {
        auto session = stored();
        session.idToken = idToken;
        session.idTokenExpiry = idTokenExpiry;
        return session;
    }

    /** What the credential store keeps: no id token, which the plug-in asks for with the refresh token. */
    AccountSession stored() const
    {
        AccountSession session;
        session.uid = uid;
        session.userName = userName;
        session.refreshToken = refreshToken;
        return session;
    }

    juce::String uid, userName, refreshToken;
};
