/*
 * Runs named cloud-function calls as shared Jobs on the network pool, each carrying its own copy
 * of the session's tokens so the worker thread never touches the live session. run refreshes the
 * id token before the call when it is near expiry, or once after a 401, and after a 403 or 404
 * tries a refresh to learn whether the account is gone. An optional reader consumes the answer on
 * the network thread. Then deliverResult, on the message thread, raises onSessionRejected, copies
 * refreshed tokens back only into the session the job started from, saves a rotated refresh token
 * and calls the callback.
 */
#include "mixvane/service/VelmoraClient.h"

#include "mixvane/service/AnswerFigures.h"

namespace
{
    // The refresh refusals that mean the account or its sign-in no longer exists.
    bool isDeadSessionCode (const juce::String& error)
    {
        // Matched by prefix, so an error that begins with one of these codes and carries more text
        // after it still counts.
        for (const auto* code : { "USER_NOT_FOUND", "USER_DISABLED", "INVALID_REFRESH_TOKEN", "TOKEN_EXPIRED" })
            if (error.startsWith (code))
                return true;

        return false;
    }
} // namespace

VelmoraClient::VelmoraClient (AccountSession& sessionToUse, NetworkPool& poolToUse,
                              const ServiceSettings& settingsToUse, SessionStore& sessionStoreToUse,
                              const Clock& clockToUse)
    : session (sessionToUse)
    , pool (poolToUse)
    , settings (settingsToUse)
    , sessionStore (sessionStoreToUse)
    , clock (clockToUse)
{
}

VelmoraClient::~VelmoraClient()
{
    // Once cleared, a job whose result arrives later gets a null client from its weak reference
    // and skips all session work.
    masterReference.clear();
}

void VelmoraClient::call (const juce::String& name, const juce::var& payload, Callback callback)
{
    call (name, payload, nullptr, std::move (callback));
}

void VelmoraClient::call (const juce::String& name, const juce::var& payload, Reader read, Callback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto job = std::make_shared<Job>();
    job->tokens = { session.idToken, session.refreshToken, session.idTokenExpiry };
    // Kept apart from tokens.refreshToken, which a refresh may replace, so that deliverResult can
    // tell whether the session is still the one this job began with.
    job->startingRefreshToken = session.refreshToken;
    job->name = name;
    job->payload = payload;
    job->read = std::move (read);
    job->callback = std::move (callback);

    pool.addJob (
        [job, jobSettings = settings, &jobClock = clock, client = juce::WeakReference<VelmoraClient> (this)]
        {
            VelmoraApi::nameNetworkThread();
            run (*job, jobSettings, jobClock);

            // The answer's tree is let go here too: what the caller needs of it has been read.
            if (job->read != nullptr)
            {
                job->read (job->result);
                job->result.data = {};
            }
            // The lambda shares ownership of the job, so it outlives the pool's task. client.get()
            // is read when the message runs, so a client destroyed meanwhile gives null.
            juce::MessageManager::callAsync ([job, client] { deliverResult (client.get(), *job); });
        });
}

void VelmoraClient::fetchImage (const juce::String& url, std::function<void (const juce::Image&)> callback,
                                int largestSide)
{
    JUCE_ASSERT_MESSAGE_THREAD

    pool.addJob (
        [url, jobSettings = settings, callback = std::move (callback), largestSide]
        {
            VelmoraApi::nameNetworkThread();
            auto image = VelmoraApi::fetchImage (jobSettings, url, {}, largestSide);
            juce::MessageManager::callAsync (
                [image, callback]
                {
                    if (callback != nullptr)
                        callback (image);
                });
        });
}

void VelmoraClient::run (Job& job, const ServiceSettings& settings, const Clock& clock)
{
    juce::String refreshError;

    // With the 120000 ms margin, a token expiring at 1,000,000 ms is refreshed once the clock
    // passes 880,000. An expiry of 0 triggers a refresh at any positive clock time.
    if (clock.currentTimeMillis() > job.tokens.idTokenExpiry - refreshMarginMilliseconds)
    {
        job.refreshed = refreshTokens (job, settings, clock, refreshError);

        // Without a fresh token the call is not made, and no second refresh follows.
        if (! job.refreshed)
        {
            job.result = { {}, refreshError, 401 };
            return;
        }
    }

    job.result = VelmoraApi::callFunction (settings, job.name, job.payload, job.tokens.idToken);

    // A 401 that follows a refresh made before the call is returned as it is. Otherwise one
    // refresh and one retry follow, so a job calls the function at most twice.
    if (job.result.status == 401)
    {
        if (job.refreshed)
            return;

        if (refreshTokens (job, settings, clock, refreshError))
        {
            job.refreshed = true;
            job.result = VelmoraApi::callFunction (settings, job.name, job.payload, job.tokens.idToken);
        }
        else
        {
            // The 401 status stays; only the error text becomes the refresh's.
            job.result.error = refreshError;
        }

        return;
    }

    // A refusal may mean the account is gone: a refresh tells. Its error is not the caller's.
    if ((job.result.status == 403 || job.result.status == 404) && ! job.refreshed)
    {
        juce::String ignoredError;
        // A success sets refreshed, so deliverResult stores the new tokens. A failure with a
        // dead-session code sets rejected. Either way the call's own 403 or 404 result is what the
        // caller gets.
        job.refreshed = refreshTokens (job, settings, clock, ignoredError);
    }
}

bool VelmoraClient::refreshTokens (Job& job, const ServiceSettings& settings, const Clock& clock, juce::String& error)
{
    const auto answer = VelmoraApi::refreshIdToken (settings, job.tokens.refreshToken);

    if (! answer.succeeded())
    {
        error = answer.error;
        job.rejected = job.rejected || isDeadSessionCode (answer.error);
        return false;
    }

    // An answer without an id token is no refresh: taking its empty tokens would sign the user out.
    const auto idToken = answer.data["id_token"].textOr();

    if (idToken.isEmpty())
    {
        error = VelmoraApi::errorSentence ({}, answer.status);
        return false;
    }

    const auto refreshToken = answer.data["refresh_token"].textOr();

    job.tokens.idToken = idToken;

    if (refreshToken.isNotEmpty())
        job.tokens.refreshToken = refreshToken;

    job.tokens.idTokenExpiry = AnswerFigures::idTokenExpiry (clock.currentTimeMillis(), answer.data["expires_in"]);
    return true;
}

void VelmoraClient::deliverResult (VelmoraClient* client, const Job& job)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Only the session the job started from may be rejected or take its tokens: the user may have
    // signed out, or in as someone else, while it ran.
    const auto holdsStartingSession = [client, &job]
    { return client->session.refreshToken.isNotEmpty() && client->session.refreshToken == job.startingRefreshToken; };

    if (client != nullptr && job.rejected && holdsStartingSession() && client->onSessionRejected != nullptr)
        client->onSessionRejected();

    if (client != nullptr && job.refreshed && holdsStartingSession())
    {
        auto& session = client->session;
        // Compared before the assignment, so the store is written only when the service sent a new
        // refresh token, not after every id-token refresh.
        const auto refreshTokenChanged = job.tokens.refreshToken != session.refreshToken;

        session.idToken = job.tokens.idToken;
        session.refreshToken = job.tokens.refreshToken;
        session.idTokenExpiry = job.tokens.idTokenExpiry;

        if (refreshTokenChanged)
            client->sessionStore.saveSession (session);
    }

    // Runs exactly once per job, even when the client is gone.
    if (job.callback != nullptr)
        job.callback (job.result);
}
