#include "mixvane/service/AccountScope.h"

AccountScope::AccountScope (AccountSession& sessionToUse, VelmoraClient& clientToUse)
    : session (sessionToUse)
    , client (clientToUse)
{
}

AccountScope::~AccountScope()
{
    masterReference.clear();
}

void AccountScope::begin (const AccountSession& newSession)
{
    JUCE_ASSERT_MESSAGE_THREAD

    session = newSession;
    ++generation;
    listeners.call ([] (Listener& listener) { listener.accountScopeChanged(); });
}

void AccountScope::call (const juce::String& name, const juce::var& payload, VelmoraClient::Callback callback)
{
    client.call (name, payload, withinScope (std::move (callback)));
}

void AccountScope::fetchImage (const juce::String& url, std::function<void (const juce::Image&)> callback)
{
    client.fetchImage (url, withinScope (std::move (callback)));
}
