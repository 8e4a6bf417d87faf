/*
 * Starts account scopes and routes requests through them: begin replaces the session and bumps the
 * generation, which voids every ticket handed out before, then tells the listeners; call and
 * fetchImage wrap their callbacks so answers asked in an older scope are dropped.
 */
#include "mixvane/service/AccountScope.h"

#include <algorithm>

AccountScope::AccountScope (AccountSession& sessionToUse, VelmoraClient& clientToUse)
    : session (sessionToUse)
    , client (clientToUse)
{
}

AccountScope::~AccountScope()
{
    // Clearing the weak references here makes callbacks still in flight see a null scope and skip.
    masterReference.clear();
}

void AccountScope::begin (const AccountSession& newSession)
{
    JUCE_ASSERT_MESSAGE_THREAD

    session = newSession;
    ++generation;

    // A copy: a listener may come or go while the others forget.
    const auto toTell = listeners;

    // A listener removed by one told earlier is skipped.
    for (auto* listener : toTell)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->accountScopeChanged();
}

void AccountScope::addListener (Listener* listener)
{
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void AccountScope::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void AccountScope::call (const juce::String& name, const juce::var& payload, VelmoraClient::Callback callback)
{
    client.call (name, payload, withinScope (std::move (callback)));
}

void AccountScope::fetchImage (const juce::String& url, std::function<void (const juce::Image&)> callback,
                               int largestSide)
{
    client.fetchImage (url, withinScope (std::move (callback)), largestSide);
}
