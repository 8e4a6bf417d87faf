#pragma once

#include <optional>
#include <string>

/** What JSON text from outside writes that a strict reader would refuse, though the text meant something. */
namespace JsonEscapes
{
    /** The text with every \u escape of a lone UTF-16 surrogate (JavaScript writes one for a text cut inside
        an emoji) written as \ufffd, the replacement character; nothing when the text has none, so that it
        reads as it is. A pair of escapes that makes one character stays.
    */
    std::optional<std::string> withLoneSurrogatesReplaced (const char* bytes, size_t size);
} // namespace JsonEscapes
