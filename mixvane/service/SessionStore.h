#pragma once

#include "mixvane/service/AccountSession.h"
#include "platform/CredentialStore.h"

#include <optional>

/** The signed-in account kept in the user's credential store between DAW sessions, so that a
    plug-in is signed in as soon as it loads. One entry per deployment of the service; the id token
    is never stored. Message thread only.
*/
class SessionStore
{
public:
    SessionStore (CredentialStore& store, const juce::String& cloudProjectId);

    /** "com.velmora.plugin.session." + the deployment's cloud project id. */
    juce::String sessionCredentialTarget() const;

    /** Writes or replaces the entry, without the picture address when the blob would be too long. */
    void saveSession (const AccountSession& session);

    /** The stored account with an empty id token and expiry 0, or nothing. */
    std::optional<AccountSession> loadSession() const;

    void clearSession();

    /** The entry's blob: "uid", "userName", "profilePictureUrl" (when asked for), "refreshToken". */
    static juce::String sessionToJson (const AccountSession& session, bool withPictureUrl);

    /** Nothing unless the text is a JSON object with a non-empty "refreshToken". */
    static std::optional<AccountSession> sessionFromJson (const juce::String& text);

    static constexpr const char* credentialUserName = "session";

private:
    CredentialStore& store;
    const juce::String target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionStore)
};
