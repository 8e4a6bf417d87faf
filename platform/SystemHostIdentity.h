#pragma once

#include "platform/HostIdentity.h"

/** The identity of the process this module is running in. */
class SystemHostIdentity final : public HostIdentity
{
public:
    juce::String getHostExecutablePath() const override;
    juce::uint32 getProcessId() const override;
};
