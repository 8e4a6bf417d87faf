#pragma once

#include "platform/Clock.h"

#include <atomic>

/** A clock that moves only when a test moves it. Safe to read from any thread. */
class FakeClock final : public Clock
{
public:
    juce::uint32 getMillisecondCounter() const noexcept override
    {
        return (juce::uint32) (juce::int64) milliseconds.load();
    }
    double getMillisecondCounterHiRes() const noexcept override { return milliseconds.load(); }
    juce::int64 currentTimeMillis() const noexcept override { return epochStart + (juce::int64) milliseconds.load(); }

    void advance (double ms) noexcept { milliseconds.store (milliseconds.load() + ms); }
    void set (double ms) noexcept { milliseconds.store (ms); }

    /** Wall-clock time at counter zero: 2026-01-02 03:04:05 UTC. */
    static constexpr juce::int64 epochStart = 1767323045000;

private:
    std::atomic<double> milliseconds { 1000.0 };
};
