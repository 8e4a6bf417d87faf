#pragma once

#include "tests/support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

/** Points the per-user folders that the system names, as this process and every plug-in loaded into it
    find them, into one temporary folder for this object's life, through the system's own settings.
    A plug-in loaded from its bundle cannot be handed a Folders object, so host tests use this instead.
*/
class PrivateSystemFolders
{
public:
    PrivateSystemFolders();
    ~PrivateSystemFolders(); // the earlier settings come back

    /** Success when the system's folders now lie inside the private one; otherwise a failure that names
        them. A test must not go on without it, or the plug-ins it loads would write into the user's real
        folders.
    */
    testing::AssertionResult isInEffect() const;

    /** The product's data folder ("Velmora Mixvane" under the application data), as the plug-ins find it. */
    juce::File getProductDataFolder() const;

    const juce::File& getRoot() const noexcept { return root.getFolder(); }

private:
    void set (const juce::String& name, const juce::File& value);

    TemporaryFolder root;
    juce::String privateKeyPath; // Windows: the private registry keys that stand in for the user's
    std::vector<std::pair<juce::String, std::optional<juce::String>>> earlierValues;

    JUCE_DECLARE_NON_COPYABLE (PrivateSystemFolders)
};
