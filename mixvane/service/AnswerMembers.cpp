#include "mixvane/service/AnswerMembers.h"

juce::String AnswerMembers::text (const juce::var& object, const juce::Identifier& name)
{
    const auto* members = object.getDynamicObject();

    if (members == nullptr)
        return {};

    const auto& member = members->getProperty (name);

    if (member.isString() || member.isInt() || member.isInt64() || member.isDouble())
        return member.toString();

    return {};
}

juce::String AnswerMembers::string (const juce::var& object, const juce::Identifier& name)
{
    const auto* members = object.getDynamicObject();

    if (members == nullptr || ! members->getProperty (name).isString())
        return {};

    return members->getProperty (name).toString();
}

bool AnswerMembers::flag (const juce::var& object, const juce::Identifier& name)
{
    const auto* members = object.getDynamicObject();
    return members != nullptr && members->getProperty (name).isBool() && (bool) members->getProperty (name);
}

bool AnswerMembers::hasText (const juce::var& object, const juce::Identifier& name)
{
    const auto* members = object.getDynamicObject();
    return members != nullptr && members->getProperty (name).isString() &&
           members->getProperty (name).toString().isNotEmpty();
}
