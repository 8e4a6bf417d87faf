#pragma once

#include "mixvane/service/AccountAnswer.h"
#include "mixvane/service/AccountScope.h"
#include "platform/Clock.h"

/** The storage figures of the account signed in now, as the automatic-send controller judges a send by
    them: asked of the service now and then, handed over from the editor's own answers, and forgotten
    when the account changes. Message thread only.
*/
class AccountStorage final : private AccountScope::Listener
{
public:
    AccountStorage (AccountScope& accountScope, const Clock& clock);
    ~AccountStorage() override;

    static constexpr juce::uint32 refreshMs = 600000;

    /** After a failed "pluginAccount" answer the next request waits this long, account known or not. */
    static constexpr juce::uint32 retryMs = 30000;

    /** Asks the service for the figures, unless an answer is awaited or nobody is signed in. */
    void refresh();

    /** Whether to ask again: after an upload, when the figures are unknown or old, never at once after
        a failure.
    */
    bool isRefreshDue (bool uploadJustFinished) const;

    /** The figures of an answer asked for in the scope current now. */
    void takeAnswer (const AccountAnswer& answer);

    /** What is left of the storage; the service's figures are untrusted, so a difference that overflows
        saturates instead.
    */
    juce::int64 getBytesLeft() const noexcept;

    // The figures: of the account signed in now, or none.
    bool accountKnown = false;
    bool unlimited = false;
    juce::int64 bytesUsed = 0;
    juce::int64 storageLimit = 0;
    juce::uint32 lastAccountRefresh = 0;

private:
    void storeFigures (const AccountAnswer& answer);
    void accountScopeChanged() override;
    juce::uint32 now() const noexcept { return clock.getMillisecondCounter(); }

    AccountScope& accountScope;
    const Clock& clock;

    bool refreshInFlight = false;
    bool refreshFailed = false;
    juce::uint32 lastFailure = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AccountStorage)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountStorage)
};
