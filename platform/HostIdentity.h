#pragma once

#include <juce_core/juce_core.h>

/** What the product knows of the process it was loaded into. */
class HostIdentity
{
public:
    virtual ~HostIdentity() = default;

    /** Full path of the host process's executable file; empty when unknown. */
    virtual juce::String getHostExecutablePath() const = 0;

    /** The host process's id, which names the instance-link file. */
    virtual juce::uint32 getProcessId() const = 0;
};
