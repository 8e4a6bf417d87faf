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

bool Folders::createFolder (const juce::File& folder)
{
    // Each attempt can lose only to a folder that another thread has just made, one level at a time.
    for (int attempt = 0; attempt < 16; ++attempt)
        if (folder.createDirectory().wasOk() || folder.isDirectory())
            return true;

    return folder.isDirectory();
}
