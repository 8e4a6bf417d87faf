#pragma once

#include "shared/readers/JsonValue.h"

#include <functional>

/** Reads JSON text that came from outside the process (a service answer, a file another process wrote)
    with nlohmann/json's SAX parser into JsonValues, in one pass over the text and in bounded stack, time
    and memory.

    The text is strict JSON (RFC 8259, UTF-8), an object or an array at its top; whatever follows that
    value is not read. Text nested deeper than maxNesting, an object with more than maxObjectMembers
    members, a text longer than maxTextBytes, or anything that is not JSON reads as a missing value.
    When shouldStop is given, it is asked before the reading starts and then every stopCheckBytes of
    text; once it says yes, the reading ends with a missing value.
*/
namespace JsonReader
{
    inline constexpr int maxNesting = 256;

    /** A reader looks a member up among its object's members, so an object of more would cost it more. */
    inline constexpr int maxObjectMembers = 1024;

    /** No text this product reads comes near; offsets within the tree stay in 32 bits. */
    inline constexpr size_t maxTextBytes = 64 * 1024 * 1024;

    inline constexpr size_t stopCheckBytes = 64 * 1024;

    JsonValue read (const char* bytes, size_t size, const std::function<bool()>& shouldStop = {});

    JsonValue read (const juce::MemoryBlock& bytes, const std::function<bool()>& shouldStop = {});

    /** The text's UTF-8 bytes as they are. */
    JsonValue read (const juce::String& text, const std::function<bool()>& shouldStop = {});

    /** A file of at most maxBytes; a missing value when it is missing, larger or unreadable. */
    JsonValue readFile (const juce::File& file, juce::int64 maxBytes);
} // namespace JsonReader
