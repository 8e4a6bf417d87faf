#pragma once

#include <juce_core/juce_core.h>

/** Numbers a view's requests, so that an answer is shown only while it still belongs to what the view
    shows: not overtaken by a newer request or a change of what is shown. Which account an answer
    belongs to is the account scope's business. Message thread only.
*/
class RequestGeneration
{
public:
    /** What a request carries to its answer. */
    using Ticket = juce::uint32;

    /** A request that replaces every earlier one. */
    Ticket next() noexcept { return ++generation; }

    /** A request beside the earlier ones, which stay current. */
    Ticket current() const noexcept { return generation; }

    /** What the view shows has changed: no answer asked for before belongs to it any more. */
    void invalidate() noexcept { ++generation; }

    bool isCurrent (Ticket ticket) const noexcept { return ticket == generation; }

private:
    juce::uint32 generation = 0;
};
