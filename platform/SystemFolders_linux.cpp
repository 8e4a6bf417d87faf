#include "platform/SystemFolders.h"

#include <unistd.h>

namespace
{
    // The XDG base-directory rules accept only absolute paths; anything else counts as unset.
    juce::File absoluteFolderFromEnvironment (const char* name)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
        return juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File();
    }
} // namespace

juce::File SystemFolders::getLocalApplicationDataFolder() const
{
    if (const auto dataHome = absoluteFolderFromEnvironment ("XDG_DATA_HOME"); dataHome != juce::File())
        return dataHome;

    if (const auto home = absoluteFolderFromEnvironment ("HOME"); home != juce::File())
        return home.getChildFile (".local").getChildFile ("share");

    return {};
}

juce::File SystemFolders::getLinkFolder() const
{
    if (const auto runtime = absoluteFolderFromEnvironment ("XDG_RUNTIME_DIR"); runtime != juce::File())
        return runtime.getChildFile ("Velmora Link");

    // The shared temporary folder is world-writable, so the folder name carries the user id.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("Velmora Link-" + juce::String ((juce::uint32) getuid()));
}

juce::File SystemFolders::getDocumentsFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
