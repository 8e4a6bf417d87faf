#pragma once

#include "mixvane/ui/LoginView.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeVelmoraAccount.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestEnvironment.h"
#include "shared/ui/VelmoraLookAndFeel.h"

/** A sign-in view on its own, talking to the fake service's links; its timer is driven by the test. */
struct LoginRig
{
    LoginRig()
    {
        // The service's clock agrees with this computer's unless a test says otherwise.
        account->serviceTime = environment.clock.currentTimeMillis();
        view.setLookAndFeel (lookAndFeel.get());
        view.setSize (712, 500);
        view.launchBrowser = [this] (const juce::URL& url)
        {
            opened.add (url.toString (true));
            return true;
        };
    }

    ~LoginRig()
    {
        view.setLookAndFeel (nullptr);
        MessagePump::run (10);
    }

    bool waitForState (int state, int timeoutMilliseconds = 60000)
    {
        return MessagePump::runUntil ([&] { return view.getState() == state; }, timeoutMilliseconds);
    }

    /** Starts a link and waits until its code shows. */
    bool showCode()
    {
        view.start();
        return waitForState (LoginView::codeShown);
    }

    /** Two ticks: the second sends a status poll. */
    void tickTwice()
    {
        view.timerCallback();
        view.timerCallback();
    }

    /** Shows a code, lets the phone claim it for the account and waits until the view asks to confirm it. */
    bool askToConfirm (const juce::String& userName, const juce::String& pictureUrl = {})
    {
        if (! showCode() || ! account->claimNewestLink (userName, pictureUrl))
            return false;

        tickTwice();
        return waitForState (LoginView::confirmAccount);
    }

    std::shared_ptr<VelmoraLookAndFeel> lookAndFeel = sharedLookAndFeel();
    FakeVelmoraService service;
    std::shared_ptr<FakeVelmoraAccount> account = FakeVelmoraAccount::attachTo (service);
    TestEnvironment environment;
    ServiceSettings settings = ServiceTest::settingsFor (service);
    NetworkPool pool;
    LoginView view { pool, settings, environment.clock };
    juce::StringArray opened;
};
