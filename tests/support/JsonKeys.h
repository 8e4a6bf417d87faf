#pragma once

#include <juce_core/juce_core.h>

/** The member names of a JSON object in the order they stand in it; payload tests compare them exactly. */
inline juce::StringArray jsonKeysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* dynamicObject = object.getDynamicObject())
        for (const auto& property : dynamicObject->getProperties())
            keys.add (property.name.toString());

    return keys;
}
