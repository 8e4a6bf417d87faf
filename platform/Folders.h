#pragma once

#include <juce_core/juce_core.h>

/** The per-user folders the product keeps its files in. None of them is created here. */
class Folders
{
public:
    virtual ~Folders() = default;

    /** Base of the per-user application data; empty when the system names none. */
    virtual juce::File getLocalApplicationDataFolder() const = 0;

    /** The private per-user folder that holds the instance-link files. */
    virtual juce::File getLinkFolder() const = 0;

    /** Where the user keeps documents; the starting point of folder choosers. */
    virtual juce::File getDocumentsFolder() const = 0;

    /** "Velmora Mixvane" under the application data, or empty without a base. */
    juce::File getProductDataFolder() const;

    /** "Captures" inside the product data folder, shared by both plug-ins; or empty without a base. */
    juce::File getCapturesFolder() const;

    /** "Reports" beside "Captures"; or empty without a base. */
    juce::File getReportsFolder() const;

    /** Creates a folder with its parents; true when it exists afterwards. Other plug-in instances create
        the same folders at the same moment, which makes a single attempt fail now and then.
    */
    static bool createFolder (const juce::File& folder);
};
