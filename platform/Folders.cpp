#include "platform/Folders.h"

juce::File Folders::getProductDataFolder() const
{
    const auto base = getLocalApplicationDataFolder();
    return base == juce::File() ? juce::File() : base.getChildFile ("Velmora Mixvane");
}

juce::File Folders::getCapturesFolder() const
{
    const auto product = getProductDataFolder();
    return product == juce::File() ? juce::File() : product.getChildFile ("Captures");
}

juce::File Folders::getReportsFolder() const
{
    const auto product = getProductDataFolder();
    return product == juce::File() ? juce::File() : product.getChildFile ("Reports");
}
