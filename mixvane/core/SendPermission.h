#pragma once

#include "mixvane/core/MixvaneTake.h"
#include "mixvane/core/SharedTrackTarget.h"
#include "mixvane/service/AccountScope.h"

#include <atomic>
#include <optional>

/** Whether a take may be sent now: a signed-in session of the account that recorded it and a linked
    track; automatically, only with the switch on and as an artist member. Message thread only.
*/
class SendPermission
{
public:
    SendPermission (const AccountScope& accountScope, const SharedTrackTarget& target,
                    const std::atomic<bool>& autoSend, const std::atomic<bool>& forApproval);

    /** The reason when the take may not be sent, else an empty string. */
    juce::String whyNotSendable (const MixvaneTake& take) const;

    bool isAutomaticSendAllowed (const MixvaneTake& take) const;

    /** The export log's line for a take that waits for why (its whyNotSendable) to pass. */
    juce::String whyWaiting (const MixvaneTake& take, const juce::String& why) const;

    bool isSignedInAs (const juce::String& uid) const;

    /** An export recorded now could be sent by itself, as the session's own take. */
    bool isAutomaticSendAllowedNow() const;

    /** Why the take may not be sent automatically, for the log; nothing when it may. */
    std::optional<juce::String> automaticRefusal (const MixvaneTake* take) const;

private:
    const AccountScope& accountScope;
    const SharedTrackTarget& target;
    const std::atomic<bool>& autoSend;
    const std::atomic<bool>& forApproval;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SendPermission)
};
