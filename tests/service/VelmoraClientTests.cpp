/*
 * Tests how VelmoraClient handles tokens around calls: when it refreshes the id token before a
 * call, when it repeats a call after a 401, and when it rechecks the session after other refusals.
 * Sign-out through onSessionRejected happens only for the refusal codes the table marks as dead
 * sessions. FakeClock fixes the current time, and MemoryCredentialStore counts writes to show when
 * the refresh token was stored. MessagePump runs the message loop until the asynchronous callback
 * delivers a result. A refresh delayed by the fake lets tests change or drop the session while the
 * refresh is still in flight.
 */
#include "mixvane/service/VelmoraClient.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/MessagePump.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/SignedInSession.h"

#include <optional>

using namespace ServiceTest;

namespace
{
    // The one function the tests call, and the token path its refreshes go to.
    constexpr const char* functionPath = "/functions/pluginAccount";
    constexpr const char* refreshPath = "/v1/token";

    class VelmoraClientTest : public testing::Test
    {
    protected:
        // Signs in with id token old-id expiring validForMilliseconds after the fake clock's time;
        // 0 expires it now and a negative value puts expiry in the past.
        void signIn (const juce::String& refreshToken, juce::int64 validForMilliseconds)
        {
            session = SignedInSession ("uid-1", "Ann", refreshToken)
                          .withIdTokenUntil (clock.currentTimeMillis() + validForMilliseconds, "old-id");
        }

        // Scripts a successful refresh with a lifetime of 3600 seconds; delayMilliseconds holds
        // the answer back so a test can act while the refresh is outstanding.
        void scriptRefresh (const juce::String& idToken, const juce::String& refreshToken, int delayMilliseconds = 0)
        {
            auto reply = jsonReply (200, R"({"id_token":")" + idToken + R"(","refresh_token":")" + refreshToken +
                                             R"(","expires_in":"3600"})");
            reply.delayMilliseconds = delayMilliseconds;
            service.script (refreshPath, reply);
        }

        // Scripts a 400 refusal carrying code as error.message, the field the refusal code is read
        // from.
        void scriptRefreshRefusal (const juce::String& code, int delayMilliseconds = 0)
        {
            auto reply = jsonReply (400, R"({"error":{"message":")" + code + R"("}})");
            reply.delayMilliseconds = delayMilliseconds;
            service.script (refreshPath, reply);
        }

        // Starts one call and pumps messages until its callback stores a result; if that never
        // happens the expectation fails and a default Result lets the test continue.
        VelmoraApi::Result callAndWait()
        {
            std::optional<VelmoraApi::Result> result;
            client->call ("pluginAccount", {}, [&result] (const VelmoraApi::Result& r) { result = r; });
            EXPECT_TRUE (MessagePump::runUntil ([&result] { return result.has_value(); }));
            return result.value_or (VelmoraApi::Result {});
        }

        // Authorization header of the index-th call to the function, or empty when fewer calls
        // were made.
        juce::String authorizationOfCall (size_t index) const
        {
            const auto requests = service.getRequests (functionPath);
            return index < requests.size() ? requests[index].getHeader ("Authorization") : juce::String();
        }

        FakeVelmoraService service;
        ServiceSettings settings = settingsFor (service);
        FakeClock clock;
        MemoryCredentialStore credentials;
        // Declared after credentials and settings so both exist when the store is built.
        SessionStore sessionStore { credentials, settings.cloudProjectId };
        AccountSession session;
        int rejections = 0;
        NetworkPool pool;
        // Declared last so every member passed to it is built first; held in a unique_ptr so a
        // test can destroy the client mid-call.
        std::unique_ptr<VelmoraClient> client =
            std::make_unique<VelmoraClient> (session, pool, settings, sessionStore, clock);

        void SetUp() override
        {
            // The handler counts each rejection and signs out by clearing the session, so tests
            // can check both the count and session.isSignedIn().
            client->onSessionRejected = [this]
            {
                ++rejections;
                session = {};
            };
            // Any call to the function that has no scripted reply succeeds with plan pro.
            service.setDefaultReply (functionPath, jsonReply (200, R"({"result":{"plan":"pro"}})"));
        }
    };
} // namespace

struct ExpiryCase
{
    bool restored; // expiry 0, as a session loaded from the store
    juce::int64 validForMilliseconds;
    // Whether a refresh request must come before the call.
    bool refreshesFirst;
};

class RefreshBeforeCall : public VelmoraClientTest, public testing::WithParamInterface<ExpiryCase>
{
};

// The call must carry new-id when a refresh was due and old-id otherwise.
TEST_P (RefreshBeforeCall, HappensWithLessThanTwoMinutesLeft)
{
    signIn ("refresh-1", GetParam().validForMilliseconds);

    if (GetParam().restored)
    {
        session.idToken = {};
        session.idTokenExpiry = 0;
    }

    scriptRefresh ("new-id", "refresh-1");

    const auto result = callAndWait();

    EXPECT_TRUE (result.succeeded());
    EXPECT_EQ (service.getRequestCount (refreshPath), GetParam().refreshesFirst ? 1 : 0);
    EXPECT_TRUE (sameToken (authorizationOfCall (0), GetParam().refreshesFirst ? "Bearer new-id" : "Bearer old-id"));
}

// Exactly 120000 ms left keeps old-id, while 119999 refreshes. An expiry already passed refreshes,
// and an hour left keeps the old token. A restored session with no id token and expiry 0
// refreshes.
INSTANTIATE_TEST_SUITE_P (ExpiryBoundaries, RefreshBeforeCall,
                          testing::Values (ExpiryCase { true, 0, true }, ExpiryCase { false, 120000, false },
                                           ExpiryCase { false, 119999, true }, ExpiryCase { false, -5000, true },
                                           ExpiryCase { false, 3600000, false }));

// expires_in of 3600 seconds becomes an expiry 3600000 ms after the fake clock's now; the refresh
// token is kept when the answer repeats it.
TEST_F (VelmoraClientTest, RefreshTakesTheNewTokensAndExpiry)
{
    signIn ("refresh-1", 0);
    scriptRefresh ("new-id", "refresh-1");

    callAndWait();

    EXPECT_TRUE (sameToken (session.idToken, "new-id"));
    EXPECT_TRUE (sameToken (session.refreshToken, "refresh-1"));
    EXPECT_EQ (session.idTokenExpiry, clock.currentTimeMillis() + 3600000);
}

// A lifetime that is no number of seconds, or one that would overflow the expiry, counts as none: the
// next call refreshes first.
TEST_F (VelmoraClientTest, RefreshWithAnUnreadableLifetimeExpiresAtOnce)
{
    // Each lifetime gets a fresh sign-in. The cases are digits past 64 bits, the 64-bit maximum
    // (which overflows once turned into milliseconds), huge doubles, a negative count, text and
    // null. The clock never moves, so now is the same value the client used.
    for (const auto* lifetime :
         { R"("99999999999999999999")", R"("9223372036854775807")", "1e300", "-1e300", R"("-5")", R"("soon")", "null" })
    {
        signIn ("refresh-1", 0);
        service.script (refreshPath,
                        jsonReply (200, juce::String (R"({"id_token":"new-id","expires_in":)") + lifetime + "}"));

        callAndWait();

        EXPECT_EQ (session.idTokenExpiry, clock.currentTimeMillis()) << lifetime;
    }
}

// A named refresh failure: the reply the refresh gets and the error the call should report.
struct FailedRefreshCase
{
    const char* name;
    FakeVelmoraService::Reply reply;
    const char* expectedError;
};

// Test listings show the case's name, not the bytes of the record.
void PrintTo (const FailedRefreshCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class FailedRefreshBeforeCall : public VelmoraClientTest, public testing::WithParamInterface<FailedRefreshCase>
{
};

// When the refresh before a call fails, the call is never sent and the result is a 401 carrying
// the refresh's error. The session and the stored credential stay untouched, and the refresh token
// never appears in the error text.
TEST_P (FailedRefreshBeforeCall, SkipsTheCallAndGives401WithTheRefreshError)
{
    signIn ("refresh-1", 0);
    service.script (refreshPath, GetParam().reply);

    const auto result = callAndWait();

    EXPECT_EQ (result.status, 401);
    EXPECT_EQ (result.error, GetParam().expectedError);
    EXPECT_FALSE (result.error.contains ("refresh-1"));
    EXPECT_EQ (service.getRequestCount (functionPath), 0);
    EXPECT_EQ (service.getRequestCount (refreshPath), 1);
    EXPECT_TRUE (sameToken (session.refreshToken, "refresh-1"));
    EXPECT_TRUE (sameToken (session.idToken, "old-id"));
    EXPECT_EQ (credentials.writeCount, 0);
}

// A body with error.message gives that message, and no connection gives cantReachSentence. A 200
// that isn't JSON, or one without id_token, counts as a failure with the generic sentence for its
// status.
INSTANTIATE_TEST_SUITE_P (
    RefreshFailures, FailedRefreshBeforeCall,
    testing::Values (FailedRefreshCase { "ServerError", jsonReply (500, R"({"error":{"message":"BACKEND_ERROR"}})"),
                                         "BACKEND_ERROR" },
                     FailedRefreshCase { "NoAnswer", behaviourReply (FakeVelmoraService::Behaviour::closeAtOnce),
                                         VelmoraApi::cantReachSentence },
                     FailedRefreshCase { "NotJson", jsonReply (200, "<html></html>"),
                                         "Velmora returned an error (200)." },
                     FailedRefreshCase { "NoIdToken", jsonReply (200, R"({"refresh_token":"x","expires_in":"3600"})"),
                                         "Velmora returned an error (200)." }),
    NamedAfterCase());

// A 401 on a call made with a still-valid token triggers one refresh and one repeat carrying
// new-id, and the repeat's result is what the callback gets.
TEST_F (VelmoraClientTest, Call401WithAFreshTokenIsRefreshedAndRepeatedOnce)
{
    signIn ("refresh-1", 3600000);
    service.script (functionPath, jsonReply (401, R"({"error":{"message":"Unauthenticated"}})"));
    service.script (functionPath, jsonReply (200, R"({"result":{"plan":"team"}})"));
    scriptRefresh ("new-id", "refresh-1");

    const auto result = callAndWait();

    EXPECT_EQ (result.status, 200);
    EXPECT_EQ (result.data["plan"].textOr(), "team");
    EXPECT_EQ (service.getRequestCount (refreshPath), 1);
    EXPECT_EQ (service.getRequestCount (functionPath), 2);
    EXPECT_TRUE (sameToken (authorizationOfCall (1), "Bearer new-id"));
}

// The token was refreshed just before this call, so its 401 is delivered as it came, without a
// second refresh or a repeat.
TEST_F (VelmoraClientTest, Call401AfterTheJobRefreshedIsDeliveredWithoutAnotherRefresh)
{
    signIn ("refresh-1", 0);
    scriptRefresh ("new-id", "refresh-1");
    service.script (functionPath, jsonReply (401, R"({"error":{"message":"Unauthenticated"}})"));

    const auto result = callAndWait();

    EXPECT_EQ (result.status, 401);
    EXPECT_EQ (result.error, "Unauthenticated");
    EXPECT_EQ (service.getRequestCount (refreshPath), 1);
    EXPECT_EQ (service.getRequestCount (functionPath), 1);
}

// The failed refresh's 503 error replaces the call's message while the 401 status stays. The call
// isn't repeated, and a 503 is no refusal code, so nothing is rejected.
TEST_F (VelmoraClientTest, Call401WhoseRefreshFailsKeepsTheStatusWithTheRefreshError)
{
    signIn ("refresh-1", 3600000);
    service.script (functionPath, jsonReply (401, R"({"error":{"message":"Unauthenticated"}})"));
    service.script (refreshPath, jsonReply (503, ""));

    const auto result = callAndWait();

    EXPECT_EQ (result.status, 401);
    EXPECT_EQ (result.error, "Velmora returned an error (503).");
    EXPECT_EQ (service.getRequestCount (functionPath), 1);
    EXPECT_EQ (rejections, 0);
}

// A 403 prompts a refresh to recheck the session. USER_DISABLED from that refresh rejects the
// session, while the caller still gets the 403 and its own message.
TEST_F (VelmoraClientTest, Call403WhoseRecheckSaysUserDisabledRejectsTheSession)
{
    signIn ("refresh-1", 3600000);
    service.script (functionPath, jsonReply (403, R"({"error":{"message":"Forbidden"}})"));
    scriptRefreshRefusal ("USER_DISABLED");

    const auto result = callAndWait();

    EXPECT_EQ (result.status, 403);
    EXPECT_EQ (result.error, "Forbidden");
    EXPECT_EQ (rejections, 1);
}

// A 404 also prompts a recheck. A successful one takes the new id token, but the call isn't
// repeated and keeps its 404.
TEST_F (VelmoraClientTest, Call404WhoseRecheckSucceedsKeepsThe404AndTakesTheTokens)
{
    signIn ("refresh-1", 3600000);
    service.script (functionPath, jsonReply (404, ""));
    scriptRefresh ("new-id", "refresh-1");

    const auto result = callAndWait();

    EXPECT_EQ (result.status, 404);
    EXPECT_EQ (result.error, "Velmora returned an error (404).");
    EXPECT_EQ (service.getRequestCount (functionPath), 1);
    EXPECT_TRUE (sameToken (session.idToken, "new-id"));
    EXPECT_EQ (rejections, 0);
}

// Status 0 means no answer came back, so there is no refusal to recheck.
TEST_F (VelmoraClientTest, CallWithoutAnswerMakesNoRefresh)
{
    signIn ("refresh-1", 3600000);
    service.script (functionPath, behaviourReply (FakeVelmoraService::Behaviour::closeAtOnce));

    const auto result = callAndWait();

    EXPECT_EQ (result.status, 0);
    EXPECT_EQ (result.error, VelmoraApi::cantReachSentence);
    EXPECT_EQ (service.getRequestCount (refreshPath), 0);
}

// A refusal code and whether it should sign the user out.
struct RejectionCase
{
    const char* code;
    bool rejects;
};

void PrintTo (const RejectionCase& testCase, std::ostream* stream)
{
    *stream << testCase.code;
}

class RefreshRefusalCodes : public VelmoraClientTest, public testing::WithParamInterface<RejectionCase>
{
};

// A refusal on the refresh before a call gives 401 with the code as its error; the session is
// cleared only when the code marks it dead.
TEST_P (RefreshRefusalCodes, OnlyDeadSessionCodesSignOut)
{
    signIn ("refresh-1", 0);
    scriptRefreshRefusal (GetParam().code);

    const auto result = callAndWait();

    EXPECT_EQ (result.status, 401);
    EXPECT_EQ (result.error, GetParam().code);
    EXPECT_EQ (rejections, GetParam().rejects ? 1 : 0);
    EXPECT_EQ (session.isSignedIn(), ! GetParam().rejects);
}

// Matching is case-sensitive and reads the code before any explanation: TOKEN_EXPIRED followed by
// text still rejects, lower-case token_expired doesn't, and INVALID_GRANT_TYPE and QUOTA_EXCEEDED
// keep the session.
INSTANTIATE_TEST_SUITE_P (
    CodeTable, RefreshRefusalCodes,
    testing::Values (RejectionCase { "USER_NOT_FOUND", true }, RejectionCase { "USER_DISABLED", true },
                     RejectionCase { "INVALID_REFRESH_TOKEN", true }, RejectionCase { "TOKEN_EXPIRED", true },
                     RejectionCase { "TOKEN_EXPIRED : The user's credential is no longer valid.", true },
                     RejectionCase { "token_expired", false }, RejectionCase { "INVALID_GRANT_TYPE", false },
                     RejectionCase { "QUOTA_EXCEEDED", false }));

struct ChangedSessionCase
{
    const char* name;
    const char* refreshTokenMeanwhile; // "" signs out
};

void PrintTo (const ChangedSessionCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class SessionChangedWhileRefreshing : public VelmoraClientTest, public testing::WithParamInterface<ChangedSessionCase>
{
protected:
    // The refresh answer is delayed 200 ms, so replacing the session right after call() lands
    // while that refresh is still outstanding; the replacement is either signed out or another
    // account with id token other-id.
    VelmoraApi::Result callThenChangeSession()
    {
        std::optional<VelmoraApi::Result> result;
        client->call ("pluginAccount", {}, [&result] (const VelmoraApi::Result& r) { result = r; });

        session = {};
        session.refreshToken = GetParam().refreshTokenMeanwhile;
        session.idToken = "other-id";

        EXPECT_TRUE (MessagePump::runUntil ([&result] { return result.has_value(); }));
        return result.value_or (VelmoraApi::Result {});
    }
};

// A refusal aimed at the old refresh token must not sign out whatever session is current when it
// arrives.
TEST_P (SessionChangedWhileRefreshing, IgnoresTheRejection)
{
    signIn ("refresh-1", 0);
    scriptRefreshRefusal ("INVALID_REFRESH_TOKEN", 200);

    const auto result = callThenChangeSession();

    EXPECT_EQ (result.status, 401);
    EXPECT_EQ (rejections, 0);
    EXPECT_TRUE (sameToken (session.refreshToken, GetParam().refreshTokenMeanwhile));
}

// Tokens from the old account's refresh must neither overwrite the current session nor be written
// to the store.
TEST_P (SessionChangedWhileRefreshing, DoesNotTakeOrStoreTheOldAccountsTokens)
{
    signIn ("refresh-1", 0);
    scriptRefresh ("new-id", "refresh-2", 200);

    callThenChangeSession();

    EXPECT_TRUE (sameToken (session.refreshToken, GetParam().refreshTokenMeanwhile));
    EXPECT_TRUE (sameToken (session.idToken, "other-id"));
    EXPECT_EQ (credentials.writeCount, 0);
}

INSTANTIATE_TEST_SUITE_P (SignOutOrOtherAccount, SessionChangedWhileRefreshing,
                          testing::Values (ChangedSessionCase { "SignedOut", "" },
                                           ChangedSessionCase { "OtherAccount", "refresh-of-someone-else" }),
                          NamedAfterCase());

// The first refresh repeats the same refresh token, so nothing is written. After the clock
// advances an hour the id token is stale, and a refresh with a new refresh token writes once. The
// stored session keeps uid and the refresh token but no id token.
TEST_F (VelmoraClientTest, CredentialIsRewrittenOnlyWhenTheRefreshTokenChanges)
{
    signIn ("refresh-1", 0);
    scriptRefresh ("id-2", "refresh-1");
    callAndWait();

    EXPECT_EQ (credentials.writeCount, 0);
    EXPECT_TRUE (sameToken (session.idToken, "id-2"));

    clock.advance (3600000);
    scriptRefresh ("id-3", "refresh-2");
    callAndWait();

    EXPECT_EQ (credentials.writeCount, 1);
    const auto stored = sessionStore.loadSession();
    ASSERT_TRUE (stored.has_value());
    EXPECT_TRUE (sameToken (stored->refreshToken, "refresh-2"));
    EXPECT_EQ (stored->uid, "uid-1");
    EXPECT_TRUE (stored->idToken.isEmpty());
}

// The client is destroyed while its refresh is held back 100 ms. The callback still gets the
// call's 200, but the new refresh token is neither taken into the session nor stored.
TEST_F (VelmoraClientTest, CallbackStillRunsWhenTheClientIsGone)
{
    signIn ("refresh-1", 0);
    scriptRefresh ("new-id", "refresh-2", 100);

    std::optional<VelmoraApi::Result> result;
    client->call ("pluginAccount", {}, [&result] (const VelmoraApi::Result& r) { result = r; });
    client.reset();

    EXPECT_TRUE (MessagePump::runUntil ([&result] { return result.has_value(); }));
    EXPECT_EQ (result->status, 200);
    EXPECT_TRUE (sameToken (session.refreshToken, "refresh-1"));
    EXPECT_EQ (credentials.writeCount, 0);
}

// Picture fetches go out without a token and never refresh, even when signed in. The callback runs
// on the message thread, and an unreadable body arrives as an invalid image.
TEST_F (VelmoraClientTest, PictureDownloadCallsBackOnTheMessageThreadWithoutAToken)
{
    signIn ("refresh-1", 3600000);
    service.script ("/cover.png", jsonReply (200, "not a picture"));

    std::optional<juce::Image> picture;
    bool onMessageThread = false;
    client->fetchImage (service.getBaseUrl() + "/cover.png",
                        [&] (const juce::Image& image)
                        {
                            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                            picture = image;
                        });

    EXPECT_TRUE (MessagePump::runUntil ([&picture] { return picture.has_value(); }));
    EXPECT_TRUE (onMessageThread);
    EXPECT_FALSE (picture->isValid());
    ASSERT_EQ (service.getRequestCount ("/cover.png"), 1);
    EXPECT_FALSE (service.getRequests ("/cover.png")[0].hasHeader ("Authorization"));
    EXPECT_EQ (service.getRequestCount (refreshPath), 0);
}
