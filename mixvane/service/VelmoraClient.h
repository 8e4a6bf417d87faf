#pragma once

#include "mixvane/service/AccountSession.h"
#include "mixvane/service/NetworkPool.h"
#include "mixvane/service/SessionStore.h"
#include "mixvane/service/VelmoraApi.h"
#include "platform/Clock.h"

#include <functional>

/** Runs the signed-in account's cloud-function calls as jobs on the network pool, keeps the id token
    fresh, notices when the service no longer accepts the account, and hands every result back on the
    message thread. Also downloads pictures for the views.

    Lives as long as its processor; call it on the message thread only.
*/
class VelmoraClient
{
public:
    using Callback = std::function<void (const VelmoraApi::Result&)>;

    /** Reads a result into what its caller needs, on the network thread that received it. */
    using Reader = std::function<void (const VelmoraApi::Result&)>;

    /** Refresh the id token when less than this is left of it. */
    static constexpr juce::int64 refreshMarginMilliseconds = 120000;

    VelmoraClient (AccountSession& session, NetworkPool& pool, const ServiceSettings& settings,
                   SessionStore& sessionStore, const Clock& clock);
    ~VelmoraClient();

    /** Set by the processor: empties the session, deletes the stored one and tells the open editor.
        Called when the service refused the session's refresh token as dead.
    */
    std::function<void()> onSessionRejected;

    /** Queues the call and returns at once; the callback runs later on the message thread, once. */
    void call (const juce::String& name, const juce::var& payload, Callback callback);

    /** As the call above, with the result first handed to read on the network thread, where its answer was
        parsed, so that a large answer costs the message thread only what the callback does with what was
        read. The callback's result no longer holds the answer's data: the reader had it.
    */
    void call (const juce::String& name, const juce::var& payload, Reader read, Callback callback);

    /** Downloads a picture without a token, decoded at most largestSide on its larger side; an invalid image
        on failure.
    */
    void fetchImage (const juce::String& url, std::function<void (const juce::Image&)> callback,
                     int largestSide = VelmoraApi::maxPictureSide);

    const ServiceSettings& getSettings() const noexcept { return settings; }

    /** The session signed in now is this account's, so its calls carry that account's token. */
    bool isSignedInAs (const juce::String& uid) const noexcept { return session.isSignedIn() && session.uid == uid; }

private:
    struct Tokens
    {
        juce::String idToken;
        juce::String refreshToken;
        juce::int64 idTokenExpiry = 0;
    };

    struct Job
    {
        Tokens tokens;
        juce::String startingRefreshToken;
        juce::String name;
        juce::var payload;
        Reader read;
        Callback callback;
        bool refreshed = false;
        bool rejected = false;
        VelmoraApi::Result result;
    };

    static void run (Job& job, const ServiceSettings& settings, const Clock& clock);
    static bool refreshTokens (Job& job, const ServiceSettings& settings, const Clock& clock, juce::String& error);
    static void deliverResult (VelmoraClient* client, const Job& job);

    AccountSession& session;
    NetworkPool& pool;
    const ServiceSettings settings;
    SessionStore& sessionStore;
    const Clock& clock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VelmoraClient)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraClient)
};
