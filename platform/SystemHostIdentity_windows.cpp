#include "platform/SystemHostIdentity.h"

#include <windows.h>

#include <vector>

juce::String SystemHostIdentity::getHostExecutablePath() const
{
    // The path of the process's main module may be longer than MAX_PATH; grow until it fits.
    for (DWORD capacity = MAX_PATH + 1; capacity <= 32768; capacity *= 2)
    {
        std::vector<WCHAR> path (capacity);
        const auto length = GetModuleFileNameW (nullptr, path.data(), capacity);

        if (length == 0)
            return {};

        if (length < capacity)
            return juce::String (path.data(), (size_t) length);
    }

    return {};
}

juce::uint32 SystemHostIdentity::getProcessId() const
{
    return (juce::uint32) GetCurrentProcessId();
}
