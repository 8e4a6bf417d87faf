#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/** Parses JSON text that came from outside the process (a service answer, a file another process wrote)
    into the same values juce::JSON::parse gives, in one pass over the text and in bounded stack and time.

    The text is strict JSON (double-quoted strings only), an object or an array at its top. Text nested
    deeper than maxJsonNesting, an object with more than maxJsonObjectMembers members, or anything that is
    not JSON gives a void var. Numbers that no 64-bit integer or finite double holds read as null, and
    invalid UTF-8 in strings reads as U+FFFD. When shouldStop is given, it is asked every
    jsonStopCheckBytes of text; once it says yes, the reading ends with a void var.
*/
juce::var parseJsonText (const juce::String& text, const std::function<bool()>& shouldStop = {});

inline constexpr int maxJsonNesting = 256;

/** JUCE looks every new member's name up among the earlier ones, so more of them would cost quadratic time. */
inline constexpr int maxJsonObjectMembers = 1024;

inline constexpr size_t jsonStopCheckBytes = 64 * 1024;

/** The whole number that a parsed JSON value holds (an integer, or a double without a fraction) when it
    lies within lowest..highest; nullopt for anything else, so that no figure from outside reaches a cast
    or a sum that it would overflow.
*/
std::optional<juce::int64> jsonWholeNumber (const juce::var& value,
                                            juce::int64 lowest = std::numeric_limits<juce::int64>::min(),
                                            juce::int64 highest = std::numeric_limits<juce::int64>::max());
