/*
 * Holds the signed-in account's storage figures. refresh asks the service for them asynchronously,
 * and takeAnswer accepts figures that arrive from elsewhere. accountScopeChanged clears the
 * figures when the account changes, so old figures are never used for a new account. isRefreshDue
 * decides when to ask again, and getBytesLeft derives the remaining bytes without overflow.
 */
#include "mixvane/core/AccountStorage.h"

#include "mixvane/service/JsonObject.h"

AccountStorage::AccountStorage (AccountScope& accountScopeToUse, const Clock& clockToUse)
    : accountScope (accountScopeToUse)
    , clock (clockToUse)
{
    accountScope.addListener (this);
}

// A late answer is dropped.
AccountStorage::~AccountStorage()
{
    accountScope.removeListener (this);
    // Clearing the master reference makes the weak reference captured by a pending callback null,
    // so that callback returns without touching this object.
    masterReference.clear();
}

void AccountStorage::refresh()
{
    // Only one request is in flight at a time, and nothing is sent while signed out.
    if (refreshInFlight || ! accountScope.isSignedIn())
        return;

    refreshInFlight = true;
    // The refresh time is stamped when the request is sent, so refreshMs counts from the request
    // and not from the answer.
    lastAccountRefresh = now();

    accountScope.call ("pluginAccount", makeJsonObject ({}),
                       [storage = juce::WeakReference<AccountStorage> (this)] (const VelmoraApi::Result& result)
                       {
                           if (storage == nullptr)
                               return;

                           storage->refreshInFlight = false;
                           // A failed call and an answer that cannot be read both count as a
                           // failure, and lastFailure starts the retry pause.
                           const auto answer = result.succeeded() ? AccountAnswer::read (result.data) : std::nullopt;
                           storage->refreshFailed = ! answer.has_value();

                           if (answer.has_value())
                               storage->storeFigures (*answer);
                           else
                               storage->lastFailure = storage->now();
                       });
}

void AccountStorage::takeAnswer (const AccountAnswer& answer)
{
    storeFigures (answer);
    lastAccountRefresh = now();
}

void AccountStorage::storeFigures (const AccountAnswer& answer)
{
    accountKnown = true;
    bytesUsed = answer.bytesUsed;
    storageLimit = answer.storageLimit;
    unlimited = answer.unlimited;
}

// Another account's storage must not judge this one's sends: the figures wait for its own answer.
void AccountStorage::accountScopeChanged()
{
    accountKnown = false;
    unlimited = false;
    bytesUsed = 0;
    storageLimit = 0;
    refreshInFlight = false;
    refreshFailed = false;
}

bool AccountStorage::isRefreshDue (bool uploadJustFinished) const
{
    // A finished upload forces a refresh, even during the retry pause after a failure.
    if (uploadJustFinished)
        return true;

    // A failing service is asked again only after a pause, not at every tick.
    if (refreshFailed && Clock::elapsedSince (lastFailure, now()) < retryMs)
        return false;

    return ! accountKnown || Clock::elapsedSince (lastAccountRefresh, now()) > refreshMs;
}

juce::int64 AccountStorage::getBytesLeft() const noexcept
{
    juce::int64 left = 0;

    // When the subtraction overflows, the result is clamped by sign. For example, a limit near the
    // int64 maximum with a negative bytesUsed gives the maximum, and the opposite case gives the
    // minimum.
    if (__builtin_sub_overflow (storageLimit, bytesUsed, &left))
        return storageLimit > bytesUsed ? std::numeric_limits<juce::int64>::max()
                                        : std::numeric_limits<juce::int64>::min();

    return left;
}
