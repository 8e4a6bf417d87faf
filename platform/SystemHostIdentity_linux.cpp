/*
 * Reads the running process's executable path and process id on Linux.
 */
#include "platform/SystemHostIdentity.h"

#include <climits>
#include <unistd.h>

juce::String SystemHostIdentity::getHostExecutablePath() const
{
    char path[PATH_MAX + 1] {};
    // readlink writes no terminator, so only its returned length is read; its failure value of -1
    // yields an empty string.
    const auto length = readlink ("/proc/self/exe", path, PATH_MAX);
    return length > 0 ? juce::String::fromUTF8 (path, (int) length) : juce::String();
}

juce::uint32 SystemHostIdentity::getProcessId() const
{
    return (juce::uint32) getpid();
}
