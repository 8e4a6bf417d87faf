/*
 * Drives LoginView through LoginRig against the fake Velmora service. The flow covers starting a
 * link, showing its code with a countdown, polling the link's status on timer ticks, asking to
 * confirm the claiming account, and signing in with the custom token the confirmation brings. The
 * tests call timerCallback themselves and move the test clock, so each tick and each expiry lands
 * at a chosen moment. MessagePump runs the message loop until the view's asynchronous answers
 * arrive. Parameterised suites cover clock skew, malformed sign-in answers and failed link starts,
 * and each case is named after its name field.
 */
#include "tests/support/JsonKeys.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/ui/LoginRig.h"

#include <gtest/gtest.h>

TEST (LoginView, LinkCallsGoWithoutATokenAndSendTheLinkAsTheyShould)
{
    LoginRig rig;
    ASSERT_TRUE (rig.showCode());
    // The status request goes out on the network pool, so the test waits until the fake service
    // has recorded it before reading requests.
    rig.tickTwice();
    ASSERT_TRUE (rig.service.waitForRequestCount ("/functions/pluginLinkStatus", 1, 60000));

    const auto start = rig.service.getRequests ("/functions/pluginLinkStart").front();
    // Starting a link sends an empty data object; nothing about the plugin or an account goes with
    // it.
    EXPECT_EQ (ServiceTest::jsonText (start.getBodyJson()), R"({"data": {}})");

    const auto link = rig.account->getLinks().front();
    const auto poll = rig.service.getRequests ("/functions/pluginLinkStatus").front();
    const auto payload = poll.getBodyJson()["data"];
    // The poll carries exactly these two keys. The secret is checked with ServiceTest::sameToken
    // rather than with plain equality.
    EXPECT_EQ (jsonKeysOf (payload), juce::StringArray ({ "linkId", "pollSecret" }));
    EXPECT_EQ (payload["linkId"].toString(), link.linkId);
    EXPECT_TRUE (ServiceTest::sameToken (payload["pollSecret"].toString(), link.pollSecret));

    // Every request of the flow so far is checked, the start and the poll alike.
    for (const auto& request : rig.service.getRequests())
        EXPECT_FALSE (request.hasHeader ("Authorization")) << request.path;

    // Right after the code arrives, the status shows the link's whole ten minutes.
    EXPECT_EQ (rig.view.getStatusLabel().getText(), "Code expires in 10:00");
    EXPECT_TRUE (rig.view.getBrowserButton().isEnabled());
}

TEST (LoginView, TheCountdownFormatsMinutesAndPaddedSeconds)
{
    // 90500 ms is 90.5 s and shows as 1:30, so the half second is dropped, not rounded. 9999 ms
    // shows as 0:09: it is cut to 9 whole seconds and padded to two digits.
    EXPECT_EQ (LoginView::countdownText (90500), "Code expires in 1:30");
    EXPECT_EQ (LoginView::countdownText (600000), "Code expires in 10:00");
    EXPECT_EQ (LoginView::countdownText (9999), "Code expires in 0:09");
}

// The code's life is reckoned from the service's clock when its answer arrives, so a computer whose clock
// is minutes off still shows a working code, and a new one only once it has run out.
class LoginViewSkewedClock : public testing::TestWithParam<int>
{
};

TEST_P (LoginViewSkewedClock, ShowsTheCodesWholeLifeAndRenewsItWhenItEnds)
{
    LoginRig rig;
    // The service's time is set GetParam() minutes behind the test clock. With 10, the computer is
    // ten minutes fast; with -10, it is ten minutes slow.
    rig.account->serviceTime = rig.environment.clock.currentTimeMillis() - GetParam() * 60000LL;
    ASSERT_TRUE (rig.showCode());

    // Reading the expiry against the local clock would show 0:00 with a skew of 10 and 20:00 with
    // -10. The status must still read 10:00 in every case.
    rig.view.timerCallback();
    EXPECT_EQ (rig.view.getStatusLabel().getText(), "Code expires in 10:00");
    EXPECT_EQ (rig.view.getState(), LoginView::codeShown);

    // After 599 s, one second is left and link-1 is still the link in use.
    rig.environment.clock.advance (599000);
    rig.view.timerCallback();
    EXPECT_EQ (rig.view.getStatusLabel().getText(), "Code expires in 0:01");
    EXPECT_EQ (rig.view.getLinkId(), "link-1");

    // At exactly 600 s the code has run out. The view returns to gettingCode and asks for a new
    // link, which the fake numbers link-2.
    rig.environment.clock.advance (1000);
    rig.view.timerCallback();
    EXPECT_EQ (rig.view.getState(), LoginView::gettingCode);
    ASSERT_TRUE (rig.waitForState (LoginView::codeShown));
    EXPECT_EQ (rig.view.getLinkId(), "link-2");
    EXPECT_EQ (rig.service.getRequestCount ("/functions/pluginLinkStart"), 2);
}

// Each value is the number of minutes the computer's clock is fast: 10 is fast, -10 is slow, 0 is
// in step.
INSTANTIATE_TEST_SUITE_P (MinutesFast, LoginViewSkewedClock, testing::Values (10, -10, 0));

TEST (LoginView, ALinkAlreadyExpiredByTheServicesClockIsRenewedAtTheFirstTick)
{
    LoginRig rig;
    // A lifetime of -1000 makes the fake hand out a link that has already expired by the service's
    // clock when it arrives.
    rig.account->linkLifetime = -1000;
    ASSERT_TRUE (rig.showCode());

    // A single tick is enough to notice the dead link and ask for a second one.
    rig.view.timerCallback();
    EXPECT_EQ (rig.view.getState(), LoginView::gettingCode);
    EXPECT_TRUE (
        MessagePump::runUntil ([&] { return rig.service.getRequestCount ("/functions/pluginLinkStart") == 2; }));
}

TEST (LoginView, PollsNeverOverlapAcrossLinks)
{
    LoginRig rig;
    // statusHold keeps status requests waiting at the fake service until release() is called.
    rig.account->statusHold = std::make_shared<FakeVelmoraService::Hold>();
    ASSERT_TRUE (rig.showCode());

    // Collects the linkId of every status request, in the order getRequests returns them.
    const auto polledLinks = [&rig]
    {
        juce::StringArray links;

        for (const auto& request : rig.service.getRequests ("/functions/pluginLinkStatus"))
            links.add (request.getBodyJson()["data"]["linkId"].toString());

        return links;
    };

    rig.tickTwice();
    ASSERT_TRUE (rig.service.waitForRequestCount ("/functions/pluginLinkStatus", 1, 60000));

    // The code runs out while its poll is out; the new code shows, yet is not polled while the old poll is.
    rig.environment.clock.advance (600000);
    // This tick finds link-1 expired and starts link-2 while link-1's poll is still held.
    rig.view.timerCallback();
    ASSERT_TRUE (rig.waitForState (LoginView::codeShown));
    ASSERT_EQ (rig.view.getLinkId(), "link-2");

    // Twenty ticks give the view every chance to poll link-2 if it were going to.
    for (int tick = 0; tick < 20; ++tick)
        rig.view.timerCallback();

    // A poll of the new code would be a second job on the pool, held like the first.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.pool.getNumJobs() <= 1; }, 10000));
    // Messages already posted are run before the requests are read.
    ASSERT_TRUE (MessagePump::runPending());
    EXPECT_EQ (polledLinks(), juce::StringArray ({ "link-1" }));

    // Once link-1's poll is answered, ticks continue until link-2 is polled. If that never
    // happens, the failure message lists the links that were polled.
    rig.account->statusHold->release();
    EXPECT_TRUE (MessagePump::runUntil (
        [&]
        {
            rig.view.timerCallback();
            return polledLinks().contains ("link-2");
        }))
        << polledLinks().joinIntoString (",");
    // link-1 must stay first, because its poll went out before any poll of link-2.
    EXPECT_EQ (polledLinks()[0], "link-1");
}

TEST (LoginView, WhileAPollIsOutNoOtherIsSentHoweverLongItTakes)
{
    LoginRig rig;
    rig.account->statusHold = std::make_shared<FakeVelmoraService::Hold>();
    ASSERT_TRUE (rig.showCode());

    rig.tickTwice();
    ASSERT_TRUE (rig.service.waitForRequestCount ("/functions/pluginLinkStatus", 1, 60000));

    // Twenty ticks are far more than the two that sent the first poll.
    for (int tick = 0; tick < 20; ++tick)
        rig.view.timerCallback();

    // A second poll would be a second job on the pool, and held like the first.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.pool.getNumJobs() <= 1; }));
    ASSERT_TRUE (MessagePump::runPending());
    EXPECT_EQ (rig.service.getRequestCount ("/functions/pluginLinkStatus"), 1);
}

TEST (LoginView, AClaimedLinkAsksForConfirmationWithTheAccountsNameAndPicture)
{
    LoginRig rig;
    // The fake service serves the picture address named in the claim as an 8 by 8 orange image, so
    // the view's download of it can be observed.
    rig.service.setDefaultReply ("/pictures/ada.png",
                                 []
                                 {
                                     juce::Image image (juce::Image::ARGB, 8, 8, true);
                                     image.clear (image.getBounds(), juce::Colours::orange);
                                     return FakeVelmoraService::Reply::picture (image);
                                 }());
    ASSERT_TRUE (rig.askToConfirm ("Ada Lovelace", rig.service.getBaseUrl() + "/pictures/ada.png"));
    EXPECT_EQ (rig.view.getAccountNameLabel().getText(), "Ada Lovelace");
    EXPECT_EQ (rig.view.getQuestionLabel().getText(), "Is this your Velmora account?");
    EXPECT_TRUE (rig.view.getConfirmButton().isEnabled());
    EXPECT_FALSE (rig.view.getQrView().isVisible());
    // The picture arrives after the name, through a separate download, so the test waits for it
    // instead of checking at once.
    EXPECT_TRUE (MessagePump::runUntil ([&] { return rig.view.getPicture().isValid(); }));
}

TEST (LoginView, ConfirmSignsInWithTheLinksAccountAndStopsTheTimer)
{
    LoginRig rig;
    std::vector<AccountSession> sessions;
    rig.view.onSignedIn = [&] (const AccountSession& session) { sessions.push_back (session); };
    // The timer is started here so the test can see the view stop it once signing in is under way.
    rig.view.startTimer (1000);

    ASSERT_TRUE (rig.askToConfirm ("Ada Lovelace"));

    rig.view.getConfirmButton().triggerClick();
    MessagePump::runPending();
    // Confirming takes two service calls before onSignedIn fires: pluginLinkConfirm and then the
    // custom-token sign-in.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return ! sessions.empty(); }));
    ASSERT_EQ (sessions.size(), 1u);
    EXPECT_EQ (rig.view.getQuestionLabel().getText(), "Signing in...");
    EXPECT_FALSE (rig.view.isTimerRunning());

    const auto& session = sessions.front();
    EXPECT_EQ (session.uid, "uid-linked");
    EXPECT_EQ (session.userName, "Ada Lovelace");
    EXPECT_TRUE (ServiceTest::sameToken (session.refreshToken, FakeVelmoraAccount::refreshToken));
    // The ID token's expiry is one hour, 3600000 ms, after the test clock's time.
    EXPECT_EQ (session.idTokenExpiry, rig.environment.clock.currentTimeMillis() + 3600000);

    const auto confirm = rig.service.getRequests ("/functions/pluginLinkConfirm").front();
    EXPECT_EQ (jsonKeysOf (confirm.getBodyJson()["data"]), juce::StringArray ({ "linkId", "pollSecret" }));
    EXPECT_FALSE (confirm.hasHeader ("Authorization"));
    // The identity service receives the custom token that the fake confirmation issued for link-1.
    EXPECT_EQ (rig.service.getRequests ("/v1/accounts:signInWithCustomToken").front().getBodyJson()["token"].toString(),
               "custom-token-link-1");
}

struct SignInAnswerCase
{
    const char* name;
    const char* answer; // of the identity service's custom-token sign-in
    bool signsIn;
};

class LoginViewSignInAnswer : public testing::TestWithParam<SignInAnswerCase>
{
};

// A session without any of these can be neither stored nor refreshed: it must not count as a sign-in.
TEST_P (LoginViewSignInAnswer, SignsInOnlyWithAnAccountAndBothTokensAsTexts)
{
    LoginRig rig;
    std::vector<AccountSession> sessions;
    rig.view.onSignedIn = [&] (const AccountSession& session) { sessions.push_back (session); };
    // The case's body replaces the fake's answer to the custom-token sign-in and is served with
    // status 200.
    rig.service.script ("/v1/accounts:signInWithCustomToken", ServiceTest::jsonReply (200, GetParam().answer));

    ASSERT_TRUE (rig.askToConfirm ("Ada Lovelace"));
    rig.view.getConfirmButton().triggerClick();
    MessagePump::runPending();

    // Only a complete answer, or one missing just expiresIn, signs in as uid-9. Every other case
    // must end in the failed state with no session reported.
    if (GetParam().signsIn)
    {
        ASSERT_TRUE (MessagePump::runUntil ([&] { return ! sessions.empty(); }, 10000));
        EXPECT_EQ (sessions.front().uid, "uid-9");
        return;
    }

    ASSERT_TRUE (rig.waitForState (LoginView::failed));
    EXPECT_EQ (rig.view.getErrorLabel().getText(), "Unexpected answer from Velmora. Try again.");
    EXPECT_TRUE (rig.view.getRetryButton().isVisible());
    EXPECT_TRUE (sessions.empty());
}

// WithoutExpiry still signs in, so expiresIn is optional. localId, idToken and refreshToken must
// each be present and be texts. EmptyRefreshToken shows that an empty refresh token is refused
// just like a missing one.
INSTANTIATE_TEST_SUITE_P (
    Answers, LoginViewSignInAnswer,
    testing::Values (
        SignInAnswerCase { "Complete", R"({"localId":"uid-9","idToken":"i","refreshToken":"r","expiresIn":"3600"})",
                           true },
        SignInAnswerCase { "WithoutExpiry", R"({"localId":"uid-9","idToken":"i","refreshToken":"r"})", true },
        SignInAnswerCase { "WithoutRefreshToken", R"({"localId":"uid-9","idToken":"i","expiresIn":"3600"})", false },
        SignInAnswerCase { "WithoutIdToken", R"({"localId":"uid-9","refreshToken":"r","expiresIn":"3600"})", false },
        SignInAnswerCase { "WithoutAccount", R"({"idToken":"i","refreshToken":"r","expiresIn":"3600"})", false },
        SignInAnswerCase { "EmptyRefreshToken", R"({"localId":"uid-9","idToken":"i","refreshToken":""})", false },
        SignInAnswerCase { "RefreshTokenAnObject", R"({"localId":"uid-9","idToken":"i","refreshToken":{"t":"r"}})",
                           false },
        SignInAnswerCase { "IdTokenANumber", R"({"localId":"uid-9","idToken":7,"refreshToken":"r"})", false },
        SignInAnswerCase { "AccountAnArray", R"({"localId":["uid-9"],"idToken":"i","refreshToken":"r"})", false },
        SignInAnswerCase { "NoObject", R"(["uid-9","i","r"])", false }),
    NamedAfterCase());

TEST (LoginView, AClaimingNameThatIsNoTextShowsAsAVelmoraAccount)
{
    LoginRig rig;
    ASSERT_TRUE (rig.showCode());
    // The claim gives the user's name as an object instead of a text. The view still asks for
    // confirmation, under a generic account label.
    rig.service.script ("/functions/pluginLinkStatus",
                        ServiceTest::jsonReply (200, R"({"result":{"status":"claimed","userName":{"first":"Ada"}}})"));
    rig.tickTwice();

    ASSERT_TRUE (rig.waitForState (LoginView::confirmAccount));
    EXPECT_EQ (rig.view.getAccountNameLabel().getText(), "Velmora account");
}

TEST (LoginView, CancelDropsTheLinkAndStartsANewOneAtOnce)
{
    LoginRig rig;
    ASSERT_TRUE (rig.askToConfirm ("Someone Else"));

    // Cancel sends pluginLinkCancel for the claimed link and at once starts link-2. The fake then
    // marks the first link in its list as cancelled.
    rig.view.getCancelButton().triggerClick();
    MessagePump::runPending();
    ASSERT_TRUE (rig.waitForState (LoginView::codeShown));
    EXPECT_EQ (rig.view.getLinkId(), "link-2");
    ASSERT_TRUE (rig.service.waitForRequestCount ("/functions/pluginLinkCancel", 1, 60000));
    EXPECT_TRUE (MessagePump::runUntil ([&] { return rig.account->getLinks().front().status == "cancelled"; }));
}

TEST (LoginView, AnyOtherStatusStartsANewLinkWithoutAWord)
{
    LoginRig rig;
    ASSERT_TRUE (rig.showCode());
    // 'Claimed' with a capital C is not the exact status text the view acts on, so it is handled
    // like any other status.
    rig.service.script ("/functions/pluginLinkStatus",
                        ServiceTest::jsonReply (200, R"({"result":{"status":"Claimed"}})"));
    rig.tickTwice();

    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.view.getLinkId() == "link-2"; }));
    EXPECT_EQ (rig.view.getState(), LoginView::codeShown);
}

struct FailedStartCase
{
    const char* name;
    int status;
    const char* body;
    const char* sentence;
};

class LoginViewFailedStart : public testing::TestWithParam<FailedStartCase>
{
};

TEST_P (LoginViewFailedStart, ShowsTheSentenceAndTryAgainStartsOver)
{
    LoginRig rig;
    // No QR code holds 3,000 bytes at the medium error correction level.
    const auto tooLong = R"({"result":{"linkId":"l","pollSecret":"s","expiresAt":1,"url":"https://velmora.test/)" +
                         juce::String::repeatedString ("x", 3000) + R"("}})";
    // A case with an empty body stands for the too-long answer built above.
    const juce::String body (GetParam().body);
    rig.service.script ("/functions/pluginLinkStart",
                        ServiceTest::jsonReply (GetParam().status, body.isEmpty() ? tooLong : body));
    rig.view.start();

    ASSERT_TRUE (rig.waitForState (LoginView::failed));
    EXPECT_EQ (rig.view.getErrorLabel().getText(), GetParam().sentence);
    EXPECT_TRUE (rig.view.getRetryButton().isVisible());
    EXPECT_FALSE (rig.view.getQrView().hasCode());

    // The scripted answer is used only once. The start made by Retry gets the fake's normal answer
    // and shows a code.
    rig.view.getRetryButton().triggerClick();
    MessagePump::runPending();
    EXPECT_TRUE (rig.waitForState (LoginView::codeShown));
}

// A 500 with an error message shows that message. Answers without a url or without a numeric
// expiresAt show the generic sentence. The 3000-byte address gets a sentence of its own.
INSTANTIATE_TEST_SUITE_P (
    Answers, LoginViewFailedStart,
    testing::Values (FailedStartCase { "ServiceError", 500, R"({"error":{"message":"Sign-in is down."}})",
                                       "Sign-in is down." },
                     FailedStartCase { "NoUrl", 200, R"({"result":{"linkId":"l","pollSecret":"s","expiresAt":1}})",
                                       "Unexpected answer from Velmora. Try again." },
                     // Without a readable end of life the code would be renewed at every tick, never polled.
                     FailedStartCase { "NoExpiry", 200,
                                       R"({"result":{"linkId":"l","pollSecret":"s","url":"https://velmora.test/l"}})",
                                       "Unexpected answer from Velmora. Try again." },
                     FailedStartCase { "ExpiryAnObject", 200,
                                       R"({"result":{"linkId":"l","pollSecret":"s","url":"https://velmora.test/l",)"
                                       R"("expiresAt":{"seconds":1765862400}}})",
                                       "Unexpected answer from Velmora. Try again." },
                     FailedStartCase { "ExpiryADateText", 200,
                                       R"({"result":{"linkId":"l","pollSecret":"s","url":"https://velmora.test/l",)"
                                       R"("expiresAt":"2026-12-16T05:10:00Z"}})",
                                       "Unexpected answer from Velmora. Try again." },
                     FailedStartCase { "UrlTooLongForAnyCode", 200, "",
                                       "Velmora's sign-in address is too long for a QR code. Try again." }),
    NamedAfterCase());

TEST (LoginView, TheBrowserOpensOnlyAnHttpsWebAddress)
{
    // Each address gets a fresh rig. Only the https address may reach launchBrowser; the http,
    // file and empty addresses open nothing.
    for (const auto* webUrl :
         { "https://velmora.test/signin/l", "http://velmora.test/signin/l", "file:///etc/passwd", "" })
    {
        LoginRig rig;
        // The expiry is one minute past the test clock, so the code stays shown while the browser
        // button is clicked.
        rig.service.script (
            "/functions/pluginLinkStart",
            ServiceTest::jsonReply (200, R"({"result":{"linkId":"l","pollSecret":"s","url":"https://velmora.test/l",)"
                                         R"("expiresAt":)" +
                                             juce::String (rig.environment.clock.currentTimeMillis() + 60000) +
                                             R"(,"webUrl":")" + webUrl + R"("}})"));
        ASSERT_TRUE (rig.showCode()) << webUrl;
        rig.view.getBrowserButton().triggerClick();
        MessagePump::runPending();

        const auto shouldOpen = juce::String (webUrl).startsWith ("https://");
        EXPECT_EQ (rig.opened.size(), shouldOpen ? 1 : 0) << webUrl;
    }
}
