#pragma once

#include <juce_graphics/juce_graphics.h>

/** The signed-in account of one Mixvane processor. A non-empty refresh token means signed in.

    A plain record, read and written on the message thread only. The id token lives in memory only;
    the stored session (SessionStore) keeps the other texts.
*/
struct AccountSession
{
    juce::String uid;
    juce::String userName;
    juce::Image picture;
    juce::String profilePictureUrl;
    juce::String idToken;
    juce::String refreshToken;
    juce::int64 idTokenExpiry = 0; // milliseconds since the Unix epoch; 0 when unknown

    bool isSignedIn() const noexcept { return refreshToken.isNotEmpty(); }
};
