/*
 * Redirects the system's per-user folders into a temporary folder for this object's life. On
 * Windows it overrides this process's HKEY_CURRENT_USER with a private registry key holding new
 * shell-folder paths, and sets TMP and TEMP. Elsewhere it sets XDG_DATA_HOME and XDG_RUNTIME_DIR.
 * set records each variable's earlier value first, and the destructor puts those back and removes
 * the override and the private key. isInEffect checks through Environment::system() that the
 * product data and link folders now lie inside the private folder.
 */
#include "tests/support/PrivateSystemFolders.h"

#include "platform/Environment.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace
{
    std::optional<juce::String> getVariable (const juce::String& name)
    {
#if JUCE_WINDOWS
        WCHAR value[4096] {};
        const auto length = GetEnvironmentVariableW (name.toWideCharPointer(), value, 4096);
        // Zero means unset, and a result of 4096 or more is the size the value would need, so an
        // empty or over-long variable reads as absent.
        if (length == 0 || length >= 4096)
            return std::nullopt;

        return juce::String (value);
#else
        if (const auto* value = std::getenv (name.toRawUTF8()))
            return juce::String::fromUTF8 (value);

        return std::nullopt;
#endif
    }

    // Changes the process's own environment, which the system's folder lookups read.
    void setVariable (const juce::String& name, const std::optional<juce::String>& value)
    {
#if JUCE_WINDOWS
        // A null value removes the variable instead of setting it empty.
        SetEnvironmentVariableW (name.toWideCharPointer(), value ? value->toWideCharPointer() : nullptr);
#else
        if (value)
            setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
        else
            unsetenv (name.toRawUTF8());
#endif
    }

#if JUCE_WINDOWS
    HKEY createKey (HKEY parent, const juce::String& path)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW (parent, path.toWideCharPointer(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr) != ERROR_SUCCESS)
            return nullptr;

        return key;
    }

    void setFolderValue (HKEY key, const wchar_t* name, const juce::File& folder)
    {
        const auto path = folder.getFullPathName();
        // The byte count includes the terminating NUL, so a 20-character path is written as 42
        // bytes.
        RegSetValueExW (key, name, 0, REG_SZ, reinterpret_cast<const BYTE*> (path.toWideCharPointer()),
                        (DWORD) ((path.length() + 1) * sizeof (wchar_t)));
    }
#endif
} // namespace

PrivateSystemFolders::PrivateSystemFolders()
{
#if JUCE_WINDOWS
    // The temporary folder, which holds the link folder, comes from the environment; the shell's folders
    // come from the user's registry. This process's view of the user's registry key is swapped for a
    // private one, so nothing of the user's is read or changed meanwhile.
    root.getChildFile ("data").createDirectory();
    root.getChildFile ("documents").createDirectory();
    root.getChildFile ("temp").createDirectory();

    // The key is named after the temporary folder, so each instance gets its own key.
    privateKeyPath = "Software\\Velmora Tests\\" + root.getFolder().getFileName();

    if (const auto userKey = createKey (HKEY_CURRENT_USER, privateKeyPath))
    {
        if (const auto shellFolders =
                createKey (userKey, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"))
        {
            setFolderValue (shellFolders, L"Local AppData", root.getChildFile ("data"));
            setFolderValue (shellFolders, L"Personal", root.getChildFile ("documents"));
            RegCloseKey (shellFolders);
            // The override is installed only when both keys were created; otherwise the lookups
            // keep reading the user's own registry key.
            RegOverridePredefKey (HKEY_CURRENT_USER, userKey);
        }

        RegCloseKey (userKey);
    }

    set ("TMP", root.getChildFile ("temp"));
    set ("TEMP", root.getChildFile ("temp"));
#else
    root.getChildFile ("runtime").createDirectory();

    set ("XDG_DATA_HOME", root.getChildFile ("data"));
    set ("XDG_RUNTIME_DIR", root.getChildFile ("runtime"));
#endif
}

PrivateSystemFolders::~PrivateSystemFolders()
{
    for (const auto& [name, value] : earlierValues)
        setVariable (name, value);

#if JUCE_WINDOWS
    // Passing null restores the default mapping before the private tree is deleted.
    RegOverridePredefKey (HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW (HKEY_CURRENT_USER, privateKeyPath.toWideCharPointer());
#endif
}

void PrivateSystemFolders::set (const juce::String& name, const juce::File& value)
{
    // The earlier value, or its absence, is stored before overwriting so the destructor can
    // restore or remove it.
    earlierValues.emplace_back (name, getVariable (name));
    setVariable (name, value.getFullPathName());
}

testing::AssertionResult PrivateSystemFolders::isInEffect() const
{
    const auto& folders = Environment::system().folders;

    if (folders.getProductDataFolder().isAChildOf (getRoot()) && folders.getLinkFolder().isAChildOf (getRoot()))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "the system folders could not be redirected: data folder "
                                       << folders.getProductDataFolder().getFullPathName() << ", link folder "
                                       << folders.getLinkFolder().getFullPathName() << ", private folder "
                                       << getRoot().getFullPathName();
}

juce::File PrivateSystemFolders::getProductDataFolder() const
{
    return Environment::system().folders.getProductDataFolder();
}
