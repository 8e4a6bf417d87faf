#pragma once

#include "mixvane/service/AccountSession.h"
#include "mixvane/service/NetworkPool.h"
#include "mixvane/service/ServiceSettings.h"
#include "mixvane/service/VelmoraApi.h"
#include "mixvane/ui/QrCodeView.h"
#include "mixvane/ui/WebAddress.h"
#include "platform/Clock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Page 0 of the editor: the device sign-in. It asks the service for a short-lived link, shows it as a
    QR code (or opens its web page in the browser), polls it until an account has claimed it, and asks
    the user to confirm that account. The plug-in never sees a password.

    The four link calls go without a token, as jobs on the network pool; everything else runs on the
    message thread. The editor starts the view's 1-second timer after start().
*/
class LoginView final : public juce::Component, public juce::Timer
{
public:
    enum State
    {
        gettingCode = 0,
        codeShown,
        confirmAccount,
        signingIn,
        failed
    };

    LoginView (NetworkPool& pool, const ServiceSettings& settings, const Clock& clock);
    ~LoginView() override;

    /** Set by the editor: stores the session and applies it. Called once per successful sign-in. */
    std::function<void (const AccountSession&)> onSignedIn;

    /** Opens the link's web page; tests replace it. */
    WebAddress::Launcher launchBrowser = WebAddress::defaultBrowser();

    /** Forgets the current sign-in link and asks for a new one. */
    void start();

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The "linkId" and "pollSecret" of the current link, the payload of every call after the first. */
    juce::var linkPayload() const;

    /** "Code expires in m:ss" for that many milliseconds left. */
    static juce::String countdownText (juce::int64 remainingMilliseconds);

    // For tests and snapshots.
    int getState() const noexcept { return state; }
    const juce::String& getLinkId() const noexcept { return linkId; }
    juce::int64 getRemainingMilliseconds() const;
    const QrCodeView& getQrView() const noexcept { return qrView; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getErrorLabel() noexcept { return errorLabel; }
    juce::Label& getAccountNameLabel() noexcept { return accountNameLabel; }
    juce::Label& getQuestionLabel() noexcept { return questionLabel; }
    juce::TextButton& getBrowserButton() noexcept { return browserButton; }
    juce::TextButton& getConfirmButton() noexcept { return confirmButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getRetryButton() noexcept { return retryButton; }
    const juce::Image& getPicture() const noexcept { return picture; }
    juce::Rectangle<float> getAvatarBounds() const noexcept { return avatarBounds; }

private:
    struct SignInOutcome
    {
        juce::String error;
        juce::String uid, idToken, refreshToken;
        juce::int64 idTokenExpiry = 0;
    };

    void setState (int newState);
    void showError (const juce::String& sentence);
    void onStartResult (int startNumber, const VelmoraApi::Result& result);
    void sendStatusPoll();
    void onStatusResult (const juce::String& polledLinkId, const VelmoraApi::Result& result);
    void fetchPicture();
    void confirm();
    void onConfirmResult (const SignInOutcome& outcome);
    void cancel();
    void openBrowser();

    /** Runs work on the pool and hands its result to the view on the message thread, if it still exists. */
    template <typename Result>
    void runJob (std::function<Result()> work, std::function<void (LoginView&, const Result&)> deliver);

    NetworkPool& pool;
    const ServiceSettings settings;
    const Clock& clock;

    int state = gettingCode;
    bool busy = false;          // a start request is in flight
    juce::String pollingLinkId; // the link whose status poll is in flight; empty when none is
    int startCount = 0;         // numbers the start requests, so that only the latest one's answer counts
    int tickCount = 0;
    juce::String linkId;
    juce::String pollSecret; // handed out by the service per link; sent back with its id, never shown or kept
    juce::String url;
    juce::String webUrl;
    juce::int64 expiresAt = 0;
    juce::int64 lifetimeAtArrival = 0; // what was left of the link by the service's clock when it arrived
    juce::uint32 arrivalCounter = 0;
    juce::String userName;
    juce::String profilePictureUrl;
    juce::Image picture;
    juce::Rectangle<float> avatarBounds;

    QrCodeView qrView;
    juce::Label titleLabel, instructionsLabel, statusLabel, errorLabel, accountNameLabel, questionLabel;
    juce::TextButton browserButton { "Sign in with browser" }, confirmButton { "Confirm" }, cancelButton { "Cancel" },
        retryButton { "Try again" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoginView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginView)
};
