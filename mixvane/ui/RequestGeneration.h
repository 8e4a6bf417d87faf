#pragma once

#include <juce_core/juce_core.h>

/** Numbers a view's requests, so that an answer is shown only while it still belongs to what the view
    shows: asked for by the account signed in now, and not overtaken by a newer request or a change of
    what is shown. Message thread only.
*/
class RequestGeneration
{
public:
    /** What a request carries to its answer. */
    struct Ticket
    {
        juce::String accountUid;
        juce::uint32 generation = 0;
    };

    /** A request that replaces every earlier one. */
    Ticket next (const juce::String& accountUid) noexcept { return { accountUid, ++generation }; }

    /** A request beside the earlier ones, which stay current. */
    Ticket current (const juce::String& accountUid) const noexcept { return { accountUid, generation }; }

    /** What the view shows has changed: no answer asked for before belongs to it any more. */
    void invalidate() noexcept { ++generation; }

    bool isCurrent (const Ticket& ticket, const juce::String& accountUid) const noexcept
    {
        return ticket.generation == generation && ticket.accountUid == accountUid;
    }

private:
    juce::uint32 generation = 0;
};
