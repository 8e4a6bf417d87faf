#include "mixvane/service/AnswerMembers.h"

#include "shared/readers/OutsideText.h"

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

juce::String AnswerMembers::shownText (const JsonValue& object, std::string_view name, int maxCharacters)
{
    const auto member = object[name];

    // A text is cut before it becomes a juce::String: a long one is never copied whole.
    if (member.isString())
        return OutsideText::bounded (member.textBytes(), maxCharacters);

    return OutsideText::bounded (text (object, name), maxCharacters);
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
