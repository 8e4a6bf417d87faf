#pragma once

#include "shared/readers/JsonValue.h"

/** A "pluginLinkStatus" answer: the link's status and, once it is claimed, who claimed it. A member of
    another type reads as missing.
*/
struct LinkStatusAnswer
{
    juce::String status; // "pending", "claimed", or anything else for a link that is gone
    juce::String userName;
    juce::String profilePicture;

    /** The answer's record; every member missing when the answer is no object at all. */
    static LinkStatusAnswer read (const JsonValue& answer);

    bool operator== (const LinkStatusAnswer&) const = default;
};
