/*
 * Decides whether a take may be sent, reading the account scope, the shared target and two flags
 * held by reference, so each answer reflects their values at the moment of the call.
 * whyNotSendable returns the first failing check among sign-in, a linked track and the take's
 * account. The automatic checks add the switch and the approval flag on top of it, and whyWaiting
 * words the log line.
 */
#include "mixvane/core/SendPermission.h"

SendPermission::SendPermission (const AccountScope& accountScopeToRead, const SharedTrackTarget& targetToRead,
                                const std::atomic<bool>& autoSendToRead, const std::atomic<bool>& forApprovalToRead)
    : accountScope (accountScopeToRead)
    , target (targetToRead)
    , autoSend (autoSendToRead)
    , forApproval (forApprovalToRead)
{
}

juce::String SendPermission::whyNotSendable (const MixvaneTake& take) const
{
    if (! accountScope.isSignedIn())
        return "Sign in to send this bounce";

    if (! target.get().isLinked())
        return "Link a track to send this bounce";

    // A take with an empty uid, recorded while signed out, passes this check and is sent by
    // whichever account is signed in.
    if (take.uid.isNotEmpty() && take.uid != accountScope.getSession().uid)
        return "This bounce was recorded for another account: it can't be sent from this one";

    return {};
}

bool SendPermission::isAutomaticSendAllowed (const MixvaneTake& take) const
{
    // A take recorded before anyone signed in has no account: only a Send gives it one.
    return autoSend.load() && ! forApproval && take.uid.isNotEmpty() && whyNotSendable (take).isEmpty();
}

bool SendPermission::isAutomaticSendAllowedNow() const
{
    // A fresh take carrying the session's uid stands in for the next export, so the same rules as
    // for a recorded take decide.
    MixvaneTake next;
    next.uid = accountScope.getSession().uid;
    return isAutomaticSendAllowed (next);
}

std::optional<juce::String> SendPermission::automaticRefusal (const MixvaneTake* take) const
{
    if (take != nullptr && isAutomaticSendAllowed (*take))
        return std::nullopt;

    // With no take, or one blocked only by the switches, the log gets the generic sentence.
    const auto why = take != nullptr ? whyNotSendable (*take) : juce::String();
    return why.isNotEmpty() ? why : juce::String ("automatic sending stopped");
}

juce::String SendPermission::whyWaiting (const MixvaneTake& take, const juce::String& why) const
{
    // An empty uid counts as signed in, so such a take falls through to the general line.
    if (take.uid.isNotEmpty() && ! isSignedInAs (take.uid))
    {
        const auto name =
            take.accountName.isNotEmpty() ? take.accountName : juce::String ("the account that recorded it");
        return "waits for " + name + " to sign in again";
    }

    return "waits to be sent (" + why + ")";
}

bool SendPermission::isSignedInAs (const juce::String& uid) const
{
    return uid.isEmpty() || (accountScope.isSignedIn() && accountScope.getSession().uid == uid);
}
