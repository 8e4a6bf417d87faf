#include "mixvane/core/HostDescription.h"

juce::String HostDescription::describe (const HostIdentity& host, juce::AudioProcessor::WrapperType wrapperType)
{
    // JUCE works the host out from the process's executable, anew for each PluginHostType: once is enough.
    static const juce::String hostName = juce::PluginHostType().getHostDescription();

    return hostName + " (" + executableName (host.getHostExecutablePath()) + ") " +
           juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
}

juce::String HostDescription::executableName (const juce::String& executablePath)
{
    // Either separator ends a folder name, so Windows paths read the same on every system.
    const auto lastSeparator = juce::jmax (executablePath.lastIndexOfChar ('/'), executablePath.lastIndexOfChar ('\\'));
    const auto fileName = executablePath.substring (lastSeparator + 1);
    const auto lastDot = fileName.lastIndexOfChar ('.');

    return lastDot > 0 ? fileName.substring (0, lastDot) : fileName;
}
