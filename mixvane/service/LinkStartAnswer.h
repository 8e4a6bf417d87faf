#pragma once

#include "shared/readers/JsonValue.h"

/** A "pluginLinkStart" answer: the new link's id and secret, the address its code carries, the address for
    a browser, and when it expires. A member of another type or out of range reads as missing.
*/
struct LinkStartAnswer
{
    juce::String linkId;
    juce::String pollSecret;
    juce::String url;
    juce::String webUrl;
    juce::int64 expiresAt = 0; // milliseconds since the Unix epoch by the service's clock; 0 when missing

    /** The answer's record; every member missing when the answer is no object at all. */
    static LinkStartAnswer read (const JsonValue& answer);

    /** Without its id, its secret or the code's address the link can be neither shown nor polled; without
        a readable end of life its code would be renewed at every tick and never polled.
    */
    bool isComplete() const;

    bool operator== (const LinkStartAnswer&) const = default;
};
