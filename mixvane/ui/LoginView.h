#pragma once

#include "mixvane/service/AccountSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Page 0 of the editor: signing in. Until its content is built it is an empty area that the editor
    places and shows; nobody signs in from it yet.
*/
class LoginView final : public juce::Component, public juce::Timer
{
public:
    explicit LoginView (juce::ThreadPool& poolToUse)
        : pool (poolToUse)
    {
    }

    /** Set by the editor: stores the session and applies it. */
    std::function<void (const AccountSession&)> onSignedIn;

    /** Forgets the current sign-in link and asks for a new one. */
    void start() {}

    void timerCallback() override {}

private:
    [[maybe_unused]] juce::ThreadPool& pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginView)
};
