#include "platform/SystemFolders.h"

#include <windows.h>
#include <shlobj.h>

namespace
{
    // A shell folder as the system names it, never created here; empty when the system names none.
    juce::File shellFolder (int folderId)
    {
        WCHAR path[MAX_PATH + 1] {};

        if (SHGetSpecialFolderPathW (nullptr, path, folderId, FALSE) == FALSE || path[0] == 0)
            return {};

        return juce::File (juce::String (path));
    }
} // namespace

juce::File SystemFolders::getLocalApplicationDataFolder() const
{
    return shellFolder (CSIDL_LOCAL_APPDATA);
}

juce::File SystemFolders::getLinkFolder() const
{
    // The temporary folder is the user's own, so the link folder needs no user id in its name.
    constexpr DWORD capacity = 2048;
    WCHAR path[capacity] {};
    const auto length = GetTempPathW (capacity, path);

    if (length == 0 || length >= capacity)
        return {};

    return juce::File (juce::String (path)).getChildFile ("Velmora Link");
}

juce::File SystemFolders::getDocumentsFolder() const
{
    return shellFolder (CSIDL_PERSONAL);
}
