#pragma once

#include "shared/readers/JsonValue.h"

/** Reads the members of a service answer by their type: a member of another type than the one expected
    counts as missing, so that an object where a text belongs never reaches the user as "Object 0x...".
*/
namespace AnswerMembers
{
    /** A text member as it is and a number as its decimal text; anything else, or a value that is no
        object, as an empty text.
    */
    juce::String text (const JsonValue& object, std::string_view name);

    /** What text() reads, kept to its first maxCharacters characters (OutsideText::bounded): for a text that
        a view shows.
    */
    juce::String shownText (const JsonValue& object, std::string_view name, int maxCharacters);

    /** A text member as it is; anything else, a number too, as an empty text. */
    juce::String string (const JsonValue& object, std::string_view name);

    /** A true or false member; anything else, a number or an object too, as false. */
    bool flag (const JsonValue& object, std::string_view name);

    /** The member is a text of at least one character. */
    bool hasText (const JsonValue& object, std::string_view name);
} // namespace AnswerMembers
