#include "mixvane/service/JsonObject.h"

juce::var makeJsonObject (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    // DynamicObject keeps insertion order, and JUCE's JSON writer follows it.
    auto object = std::make_unique<juce::DynamicObject>();

    for (const auto& [name, value] : properties)
        object->setProperty (name, value);

    return juce::var (object.release());
}
