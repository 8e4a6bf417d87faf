#include "mixvane/service/AnswerMembers.h"

juce::String AnswerMembers::text (const JsonValue& object, std::string_view name)
{
    const auto member = object[name];

    if (auto text = member.text())
        return *text;

    if (member.isInteger())
        return juce::String (*member.wholeNumber());

    // JUCE's own text of a double, as the answers were shown before.
    if (auto number = member.number())
        return juce::var (*number).toString();

    return {};
}

juce::String AnswerMembers::string (const JsonValue& object, std::string_view name)
{
    return object[name].textOr();
}

bool AnswerMembers::flag (const JsonValue& object, std::string_view name)
{
    return object[name].boolean().value_or (false);
}

bool AnswerMembers::hasText (const JsonValue& object, std::string_view name)
{
    return ! object[name].textBytes().empty();
}
