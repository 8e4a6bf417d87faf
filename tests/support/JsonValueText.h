#pragma once

#include "shared/readers/JsonValue.h"

/** A value read by JsonReader as one line of JSON in the text's order, so that tests compare values with
    one check: integers as their digits, other numbers as JUCE writes them, "" for a missing value.
*/
inline juce::String jsonValueText (const JsonValue& value)
{
    if (! value.exists())
        return {};

    if (value.isNull())
        return "null";

    if (const auto flag = value.boolean())
        return *flag ? "true" : "false";

    if (value.isInteger())
        return juce::String (*value.wholeNumber());

    if (const auto number = value.number())
        return juce::JSON::toString (*number);

    if (const auto text = value.text())
        return juce::JSON::toString (*text);

    juce::StringArray parts;

    for (int i = 0; i < value.size(); ++i)
        parts.add ((value.isObject() ? juce::JSON::toString (value.getMemberName (i)) + ": " : juce::String()) +
                   jsonValueText (value[i]));

    const auto inner = parts.joinIntoString (", ");
    return value.isObject() ? "{" + inner + "}" : "[" + inner + "]";
}
