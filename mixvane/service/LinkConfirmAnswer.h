#pragma once

#include "shared/readers/JsonValue.h"

/** A "pluginLinkConfirm" answer: the token to sign in with. A member of another type reads as missing. */
struct LinkConfirmAnswer
{
    juce::String customToken;

    /** The answer's record; an empty token when the answer is no object at all. */
    static LinkConfirmAnswer read (const JsonValue& answer);

    bool operator== (const LinkConfirmAnswer&) const = default;
};
