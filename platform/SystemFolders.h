#pragma once

#include "platform/Folders.h"

/** The real per-user folders of this system, read from its environment each time they are asked for. */
class SystemFolders final : public Folders
{
public:
    juce::File getLocalApplicationDataFolder() const override;
    juce::File getLinkFolder() const override;
    juce::File getDocumentsFolder() const override;
};
