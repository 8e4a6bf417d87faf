/*
 * Runs the device sign-in page as a small state machine. start() asks the service for a link, and
 * onStartResult shows that link as a QR code with a countdown. The timer then polls the link's
 * status every second tick until an account claims it, and confirm() trades the link for tokens
 * that reach onSignedIn as a session. Every network call goes through runJob, which does the work
 * on the pool and delivers the result on the message thread through a weak reference. setState
 * alone decides which children are visible and enabled, and start() is also the way back from
 * expiry, cancel, an unknown status and the retry button.
 */
#include "mixvane/ui/LoginView.h"

#include "mixvane/service/JsonObject.h"
#include "mixvane/service/LinkConfirmAnswer.h"
#include "mixvane/service/LinkStartAnswer.h"
#include "mixvane/service/LinkStatusAnswer.h"
#include "mixvane/service/SignInAnswer.h"
#include "mixvane/ui/AccentGradient.h"
#include "mixvane/ui/ButtonStyles.h"
#include "mixvane/ui/RoundedImage.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

namespace
{
    constexpr auto unexpectedAnswerSentence = VelmoraApi::unexpectedAnswerSentence;
    // Shown when qrView.setText refuses the link's address in onStartResult; the view then lands
    // in the failed state with its retry button.
    constexpr auto addressTooLongSentence = "Velmora's sign-in address is too long for a QR code. Try again.";
} // namespace

LoginView::LoginView (NetworkPool& poolToUse, const ServiceSettings& settingsToUse, const Clock& clockToUse)
    : pool (poolToUse)
    , settings (settingsToUse)
    , clock (clockToUse)
{
    titleLabel.setText ("Connect to Velmora", juce::dontSendNotification);
    instructionsLabel.setText ("1. Open the Camera on your iPhone\n"
                               "2. Scan the code: the Velmora app opens\n"
                               "3. Come back here and confirm",
                               juce::dontSendNotification);

    styleLabel (titleLabel, TextStyle::title, Palette::text, juce::Justification::centredLeft);
    styleLabel (instructionsLabel, TextStyle::body, Palette::secondaryText, juce::Justification::topLeft);
    styleLabel (statusLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    styleLabel (errorLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centred);
    styleLabel (accountNameLabel, TextStyle::title, Palette::text, juce::Justification::centred);
    styleLabel (questionLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centred);

    styleSecondaryButton (browserButton, Palette::surface);
    stylePrimaryButton (confirmButton);
    styleSecondaryButton (cancelButton, Palette::surface);
    stylePrimaryButton (retryButton);

    // Every child starts hidden; setState, called at the end of the constructor, makes visible
    // only those of the current state.
    for (auto* child : std::initializer_list<juce::Component*> {
             &qrView, &titleLabel, &instructionsLabel, &statusLabel, &errorLabel, &accountNameLabel, &questionLabel,
             &browserButton, &confirmButton, &cancelButton, &retryButton })
        addChildComponent (child);

    // Retry simply restarts the whole flow, while confirm and cancel check the state themselves,
    // so a click outside confirmAccount does nothing.
    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
    retryButton.onClick = [this] { start(); };
    browserButton.onClick = [this] { openBrowser(); };

    // The view starts in gettingCode but sends nothing: the first request waits for an explicit
    // start().
    setState (gettingCode);
}

LoginView::~LoginView()
{
    // Clears the weak references before the members go, so callbacks still queued by runJob find
    // no view and skip deliver.
    masterReference.clear();
}

template <typename Result>
void LoginView::runJob (std::function<Result()> work, std::function<void (LoginView&, const Result&)> deliver)
{
    // work runs on a pool thread and must not touch the view; its result is moved into a
    // message-thread callback, which calls deliver only while the weak reference still resolves.
    pool.addJob (
        [work = std::move (work), deliver = std::move (deliver), view = juce::WeakReference<LoginView> (this)]
        {
            VelmoraApi::nameNetworkThread();
            auto result = work();
            juce::MessageManager::callAsync (
                [result = std::move (result), deliver, view]
                {
                    if (auto* liveView = view.get())
                        deliver (*liveView, result);
                });
        });
}

//==============================================================================
void LoginView::start()
{
    // The old link is forgotten first, so a status poll or picture fetch still in flight for it no
    // longer matches linkId and is ignored.
    linkId = {};
    userName = {};
    picture = {};

    // busy keeps the timer from polling while this request is out.
    busy = true;
    setState (gettingCode);

    // Each start gets a fresh number: with starts 1 and 2 both in flight, the answer to 1 arrives
    // while startCount is 2 and is dropped.
    const auto startNumber = ++startCount;
    runJob<VelmoraApi::Result> (
        [jobSettings = settings]
        { return VelmoraApi::callFunction (jobSettings, "pluginLinkStart", makeJsonObject ({}), {}); },
        [startNumber] (LoginView& view, const VelmoraApi::Result& result)
        { view.onStartResult (startNumber, result); });
}

void LoginView::onStartResult (int startNumber, const VelmoraApi::Result& result)
{
    // A newer request replaced this one: its answer is the one to show.
    if (startNumber != startCount)
        return;

    // Cleared only for the latest request, since older answers have already returned above.
    busy = false;

    // On failure linkId stays empty from start(), so no poll, picture or confirm can act on a
    // link.
    if (! result.succeeded())
    {
        showError (result.error);
        return;
    }

    const auto answer = LinkStartAnswer::read (result.data);
    linkId = answer.linkId;
    pollSecret = answer.pollSecret;
    url = answer.url;
    webUrl = answer.webUrl;
    expiresAt = answer.expiresAt;

    // The link's life is reckoned by the service's clock, then counted down on this computer's interval
    // counter, so that a clock set minutes off neither expires a fresh code nor keeps a dead one.
    const auto serviceNow = result.serviceTime > 0 ? result.serviceTime : clock.currentTimeMillis();
    // E.g. expiresAt 1,000,300,000 against a service time of 1,000,000,000 leaves 300,000 ms,
    // which the countdown shows as 5:00.
    lifetimeAtArrival = expiresAt - serviceNow;
    arrivalCounter = clock.getMillisecondCounter();

    // The timing fields are set before this check, but linkId is cleared on every failure path, so
    // no later callback can match a partial link.
    if (! answer.isComplete())
    {
        linkId = {};
        showError (unexpectedAnswerSentence);
        return;
    }

    // setText returns false when it cannot encode the address; the view then fails rather than
    // show no code.
    if (! qrView.setText (url))
    {
        linkId = {};
        showError (addressTooLongSentence);
        return;
    }

    setState (codeShown);
    // Filled at once, so the first second does not keep setState's "Getting a code..." text.
    statusLabel.setText (countdownText (getRemainingMilliseconds()), juce::dontSendNotification);
}

juce::int64 LoginView::getRemainingMilliseconds() const
{
    // Subtracts the milliseconds elapsed on the local counter since arrival from the lifetime the
    // service reported; the result turns negative once the link is past expiry.
    return lifetimeAtArrival - (juce::int64) Clock::elapsedSince (arrivalCounter, clock.getMillisecondCounter());
}

juce::String LoginView::countdownText (juce::int64 remainingMilliseconds)
{
    // Negative values clamp to zero: 125,900 ms gives 125 seconds, shown as 2:05, and -3,000 gives
    // 0:00.
    const auto seconds = juce::jmax ((juce::int64) 0, remainingMilliseconds) / 1000;
    return "Code expires in " + juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

juce::var LoginView::linkPayload() const
{
    return makeJsonObject ({ { "linkId", linkId }, { "pollSecret", pollSecret } });
}

//==============================================================================
void LoginView::timerCallback()
{
    // Outside codeShown the timer does nothing, so countdown and polls stop while confirming,
    // signing in or failed.
    if (state != codeShown)
        return;

    const auto remaining = getRemainingMilliseconds();

    // An expired link is replaced without any user action.
    if (remaining <= 0)
    {
        start();
        return;
    }

    statusLabel.setText (countdownText (remaining), juce::dontSendNotification);

    // Counts only ticks in codeShown, so polls go out on every second such tick.
    ++tickCount;

    // One poll at a time, whichever link it was for.
    if (tickCount % 2 == 0 && ! busy && pollingLinkId.isEmpty())
        sendStatusPoll();
}

void LoginView::sendStatusPoll()
{
    // Marks the poll in flight before sending; onStatusResult clears the mark when this link's
    // answer returns, reopening the timer's gate.
    pollingLinkId = linkId;

    // The payload is built here on the message thread, and the callback carries the id it polled,
    // because linkId may have changed by the time the answer arrives.
    runJob<VelmoraApi::Result> ([jobSettings = settings, payload = linkPayload()]
                                { return VelmoraApi::callFunction (jobSettings, "pluginLinkStatus", payload, {}); },
                                [polled = linkId] (LoginView& view, const VelmoraApi::Result& result)
                                { view.onStatusResult (polled, result); });
}

void LoginView::onStatusResult (const juce::String& polledLinkId, const VelmoraApi::Result& result)
{
    // Clears the mark only for the poll that set it, keeping one poll out at a time even across a
    // new link.
    if (polledLinkId == pollingLinkId)
        pollingLinkId = {};

    // Answers for a replaced link, after leaving codeShown, or from a failed call are dropped; a
    // failed poll simply waits for the next tick.
    if (polledLinkId != linkId || state != codeShown || ! result.succeeded())
        return;

    const auto answer = LinkStatusAnswer::read (result.data);

    // "claimed" moves to the confirmation page and loads the account's picture, "pending" waits,
    // and any other status asks for a new link.
    if (answer.status == "claimed")
    {
        userName = answer.userName;
        profilePictureUrl = answer.profilePicture;
        setState (confirmAccount);
        fetchPicture();
    }
    else if (answer.status != "pending")
    {
        start();
    }
}

void LoginView::fetchPicture()
{
    runJob<juce::Image> ([jobSettings = settings, address = profilePictureUrl]
                         { return VelmoraApi::fetchImage (jobSettings, address); },
                         [forLink = linkId] (LoginView& view, const juce::Image& image)
                         {
                             // A picture that arrives after the link changed is dropped, so one
                             // account's image never shows on the next link's page.
                             if (forLink != view.linkId)
                                 return;

                             view.picture = image;
                             view.repaint();
                         });
}

//==============================================================================
void LoginView::confirm()
{
    // Outside confirmAccount a click does nothing, which also blocks a second confirm while
    // signingIn.
    if (state != confirmAccount)
        return;

    setState (signingIn);

    // One pool job does the whole exchange: confirm the link for a custom token, sign in with that
    // token, then read the account's ids and tokens; the first failure returns its error.
    runJob<SignInOutcome> (
        [jobSettings = settings, payload = linkPayload(), &jobClock = clock]
        {
            SignInOutcome outcome;
            const auto confirmed = VelmoraApi::callFunction (jobSettings, "pluginLinkConfirm", payload, {});

            if (! confirmed.succeeded())
            {
                outcome.error = confirmed.error;
                return outcome;
            }

            const auto customToken = LinkConfirmAnswer::read (confirmed.data).customToken;
            const auto signedIn = VelmoraApi::signInWithCustomToken (jobSettings, customToken);

            if (! signedIn.succeeded())
            {
                outcome.error = signedIn.error;
                return outcome;
            }

            const auto answer = SignInAnswer::read (signedIn.data);

            if (! answer.has_value())
            {
                outcome.error = unexpectedAnswerSentence;
                return outcome;
            }

            outcome.uid = answer->localId;
            outcome.idToken = answer->idToken;
            outcome.refreshToken = answer->refreshToken;
            // Turns the relative lifetime into a local time: expiresInSeconds 3600 at time T gives
            // T + 3,600,000 ms.
            outcome.idTokenExpiry = jobClock.currentTimeMillis() + answer->expiresInSeconds * 1000;
            return outcome;
        },
        [] (LoginView& view, const SignInOutcome& outcome) { view.onConfirmResult (outcome); });
}

void LoginView::onConfirmResult (const SignInOutcome& outcome)
{
    // An error shows the failed page, whose retry asks for a new link.
    if (outcome.error.isNotEmpty())
    {
        showError (outcome.error);
        return;
    }

    // Stops countdown and polls, then builds the session from the job's tokens plus the name and
    // picture the status poll supplied; the picture is empty if its fetch had not finished.
    stopTimer();

    AccountSession session;
    session.uid = outcome.uid;
    session.userName = userName;
    session.picture = picture;
    session.profilePictureUrl = profilePictureUrl;
    session.idToken = outcome.idToken;
    session.refreshToken = outcome.refreshToken;
    session.idTokenExpiry = outcome.idTokenExpiry;

    if (onSignedIn != nullptr)
        onSignedIn (session);
}

void LoginView::cancel()
{
    if (state != confirmAccount)
        return;

    // The service forgets the link on its own; its answer is not waited for.
    pool.addJob (
        [jobSettings = settings, payload = linkPayload()]
        {
            VelmoraApi::nameNetworkThread();
            VelmoraApi::callFunction (jobSettings, "pluginLinkCancel", payload, {});
        });

    // A new link is requested at once, with no wait for the cancel call.
    start();
}

void LoginView::openBrowser()
{
    // Only while a code is shown does webUrl belong to a live link.
    if (state == codeShown)
        WebAddress::open (webUrl, launchBrowser);
}

//==============================================================================
void LoginView::showError (const juce::String& sentence)
{
    errorLabel.setText (sentence, juce::dontSendNotification);
    setState (failed);
}

// Visibility and enabled flags follow from the state alone, so every path into a state gives the
// same page.
void LoginView::setState (int newState)
{
    state = newState;

    const auto showsCode = state == gettingCode || state == codeShown;
    const auto showsAccount = state == confirmAccount || state == signingIn;

    for (auto* child : std::initializer_list<juce::Component*> { &qrView, &titleLabel, &instructionsLabel, &statusLabel,
                                                                 &browserButton })
        child->setVisible (showsCode);

    for (auto* child :
         std::initializer_list<juce::Component*> { &accountNameLabel, &questionLabel, &confirmButton, &cancelButton })
        child->setVisible (showsAccount);

    errorLabel.setVisible (state == failed);
    retryButton.setVisible (state == failed);

    browserButton.setEnabled (state == codeShown);
    confirmButton.setEnabled (state == confirmAccount);
    cancelButton.setEnabled (state == confirmAccount);

    if (state == gettingCode)
    {
        // Clears the old code so none shows while the new one is fetched.
        qrView.setText ({});
        statusLabel.setText ("Getting a code...", juce::dontSendNotification);
    }

    if (showsAccount)
    {
        accountNameLabel.setText (userName.isNotEmpty() ? userName : juce::String ("Velmora account"),
                                  juce::dontSendNotification);
        questionLabel.setText (state == signingIn ? "Signing in..." : "Is this your Velmora account?",
                               juce::dontSendNotification);
    }

    // Lays out and repaints because paint draws the avatar only in the account states.
    resized();
    repaint();
}

//==============================================================================
void LoginView::resized()
{
    // All three pages are laid out every time, each centred on its own size: the code page is 588
    // by 216, so at 800 wide x1 is 106 and its text column starts at 354.
    const auto w = getWidth(), h = getHeight();

    const auto x1 = (w - 588) / 2, y1 = (h - 216) / 2;
    qrView.setBounds (x1, y1, 216, 216);
    titleLabel.setBounds (x1 + 248, y1 + 12, 340, 28);
    instructionsLabel.setBounds (x1 + 248, y1 + 52, 340, 66);
    browserButton.setBounds (x1 + 248, y1 + 138, 200, 36);
    statusLabel.setBounds (x1 + 248, y1 + 186, 340, 18);

    const auto x3 = (w - 320) / 2, y3 = (h - 222) / 2;
    // (320 - 96) / 2 = 112 centres the 96-pixel avatar across the account page.
    avatarBounds = juce::Rectangle<int> (x3 + 112, y3, 96, 96).toFloat();
    accountNameLabel.setBounds (x3, y3 + 112, 320, 26);
    questionLabel.setBounds (x3, y3 + 142, 320, 20);
    cancelButton.setBounds (x3 + 25, y3 + 186, 120, 36);
    confirmButton.setBounds (x3 + 155, y3 + 186, 140, 36);

    const auto x4 = (w - 420) / 2, y4 = (h - 96) / 2;
    errorLabel.setBounds (x4, y4, 420, 44);
    retryButton.setBounds (x4 + 140, y4 + 60, 140, 36);
}

void LoginView::paint (juce::Graphics& g)
{
    // Only the account pages draw anything of their own.
    if (state != confirmAccount && state != signingIn)
        return;

    if (picture.isValid())
    {
        // A radius of half the width makes the square picture a circle.
        drawRoundedImage (g, picture, avatarBounds, avatarBounds.getWidth() * 0.5f);
        return;
    }

    // Without a picture, a gradient disc takes its place, marked with the name's first letter
    // uppercased; with no name the disc stays plain.
    g.setGradientFill (accentGradient (avatarBounds));
    g.fillEllipse (avatarBounds);

    if (userName.isNotEmpty())
    {
        g.setColour (Palette::white);
        g.setFont (fontForStyle (TextStyle::largeTitle));
        g.drawText (userName.substring (0, 1).toUpperCase(), avatarBounds, juce::Justification::centred, true);
    }
}
