#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

/** A JSON object whose keys keep the order they are given in, also in its text: every cloud-function
    payload is built with it.
*/
juce::var makeJsonObject (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties);
