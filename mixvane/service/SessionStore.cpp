/*
 * Keeps one signed-in account as a JSON blob in the credential store, under a target made from the
 * cloud project id. saveSession serialises through sessionToJson and writes, loadSession reads the
 * blob back through sessionFromJson, and clearSession removes the entry. No id token is ever
 * written.
 */
#include "mixvane/service/SessionStore.h"

#include "shared/readers/JsonReader.h"

namespace
{
    juce::MemoryBlock utf8Bytes (const juce::String& text)
    {
        // The size comes from getNumBytesAsUTF8, so the block holds the UTF-8 text without a
        // terminating zero.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
} // namespace

SessionStore::SessionStore (CredentialStore& storeToUse, const juce::String& cloudProjectId)
    : store (storeToUse)
    , target ("com.velmora.plugin.session." + cloudProjectId)
{
}

juce::String SessionStore::sessionCredentialTarget() const
{
    return target;
}

void SessionStore::saveSession (const AccountSession& session)
{
    // The full text is tried first; only when it exceeds maxBlobBytes is it rebuilt without
    // profilePictureUrl.
    auto text = sessionToJson (session, true);

    if (text.getNumBytesAsUTF8() > CredentialStore::maxBlobBytes)
        text = sessionToJson (session, false);

    // A text still too long is refused by the store, which keeps the previous entry.
    store.write (target, credentialUserName, utf8Bytes (text));
}

std::optional<AccountSession> SessionStore::loadSession() const
{
    const auto blob = store.read (target);

    if (! blob.has_value())
        return std::nullopt;

    return sessionFromJson (blob->toString());
}

void SessionStore::clearSession()
{
    store.remove (target);
}

juce::String SessionStore::sessionToJson (const AccountSession& session, bool withPictureUrl)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("uid", session.uid);
    object->setProperty ("userName", session.userName);

    if (withPictureUrl)
        object->setProperty ("profilePictureUrl", session.profilePictureUrl);

    object->setProperty ("refreshToken", session.refreshToken);
    // true keeps the JSON on one line.
    return juce::JSON::toString (juce::var (object), true, 15);
}

std::optional<AccountSession> SessionStore::sessionFromJson (const juce::String& text)
{
    const auto json = JsonReader::read (text);

    // Members of another type than text read as missing, so a number never becomes a token.
    const auto textOf = [&json] (const char* name) { return json[name].textOr(); };

    AccountSession session;
    session.refreshToken = textOf ("refreshToken");

    // A blob without a refresh token could not be renewed, so it reads as no session; missing uid
    // or userName just read as empty.
    if (session.refreshToken.isEmpty())
        return std::nullopt;

    session.uid = textOf ("uid");
    session.userName = textOf ("userName");
    session.profilePictureUrl = textOf ("profilePictureUrl");
    return session;
}
