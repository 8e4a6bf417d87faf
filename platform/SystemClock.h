#pragma once

#include "platform/Clock.h"

/** The real clocks of the machine. */
class SystemClock final : public Clock
{
public:
    juce::uint32 getMillisecondCounter() const noexcept override;
    double getMillisecondCounterHiRes() const noexcept override;
    juce::int64 currentTimeMillis() const noexcept override;
};
