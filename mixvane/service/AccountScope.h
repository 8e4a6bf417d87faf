#pragma once

#include "mixvane/service/AccountSession.h"
#include "mixvane/service/VelmoraClient.h"

#include <functional>
#include <vector>

/** The account that everything the editor and the controller show or decide on belongs to.

    Signing in, signing out and a session the service rejects each begin a new scope. Requests go out
    through the scope, and their answers reach the caller only while the scope they were asked in
    lasts; whoever keeps something of an account listens and forgets it when a new scope begins. So no
    view needs a check of its own against another account's late answer. Message thread only.
*/
class AccountScope
{
public:
    /** What a request carries to its answer: the account and the scope it was asked in. */
    struct Ticket
    {
        juce::String uid;
        juce::uint32 generation = 0;
    };

    /** Keeps something of an account: forgets it all when a new scope begins. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called after the session has changed; the new scope is current already. */
        virtual void accountScopeChanged() = 0;
    };

    AccountScope (AccountSession& session, VelmoraClient& client);
    ~AccountScope();

    /** The session becomes this one (an empty one when signed out), in a new scope. */
    void begin (const AccountSession& newSession);

    /** Signs out: an empty session in a new scope. */
    void end() { begin ({}); }

    const AccountSession& getSession() const noexcept { return session; }
    bool isSignedIn() const noexcept { return session.isSignedIn(); }

    Ticket current() const { return { session.uid, generation }; }
    bool isCurrent (const Ticket& ticket) const noexcept
    {
        return ticket.generation == generation && ticket.uid == session.uid;
    }

    /** A cloud-function call of the account; the callback runs only while this scope lasts. */
    void call (const juce::String& name, const juce::var& payload, VelmoraClient::Callback callback);

    /** A cloud-function call of the account whose answer is read into a record on the network thread, where
        it was parsed: a large answer then costs the message thread only what the callback does with the
        record. The callback gets the result without its data, and the record; it runs only while this scope
        lasts.
    */
    template <typename Record>
    void call (const juce::String& name, const juce::var& payload,
               std::function<Record (const VelmoraApi::Result&)> read,
               std::function<void (const VelmoraApi::Result&, Record)> callback)
    {
        // Written by the network thread before the answer is handed to the message thread, read after.
        auto record = std::make_shared<Record>();

        client.call (
            name, payload,
            [record, read = std::move (read)] (const VelmoraApi::Result& result)
            {
                if (read != nullptr)
                    *record = read (result);
            },
            withinScope (VelmoraClient::Callback (
                [record, callback = std::move (callback)] (const VelmoraApi::Result& result)
                {
                    if (callback != nullptr)
                        callback (result, std::move (*record));
                })));
    }

    /** A picture for a view of the account, at most largestSide on its larger side; the callback runs only
        while this scope lasts.
    */
    void fetchImage (const juce::String& url, std::function<void (const juce::Image&)> callback,
                     int largestSide = VelmoraApi::maxPictureSide);

    /** The callback, made to run only while the scope current now lasts. */
    template <typename... Args>
    std::function<void (Args...)> withinScope (std::function<void (Args...)> callback)
    {
        return [scope = juce::WeakReference<AccountScope> (this), ticket = current(),
                callback = std::move (callback)] (Args... args)
        {
            if (scope != nullptr && scope->isCurrent (ticket) && callback != nullptr)
                callback (args...);
        };
    }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    const ServiceSettings& getSettings() const noexcept { return client.getSettings(); }

private:
    AccountSession& session;
    VelmoraClient& client;
    juce::uint32 generation = 0;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AccountScope)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountScope)
};
