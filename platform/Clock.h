#pragma once

#include <juce_core/juce_core.h>

/** The time sources of the product, injectable so that tests never wait out real time.

    Intervals use the 32-bit millisecond counter (compare with unsigned differences), the render-speed
    detector uses the high-resolution counter, and time stamps that reach files, the link or the service
    use milliseconds since the Unix epoch. Every method may be called from the audio thread.
*/
class Clock
{
public:
    virtual ~Clock() = default;

    virtual juce::uint32 getMillisecondCounter() const noexcept = 0;
    virtual double getMillisecondCounterHiRes() const noexcept = 0;
    virtual juce::int64 currentTimeMillis() const noexcept = 0;

    /** Local time of the current moment, for file names and log lines. */
    juce::Time getCurrentTime() const noexcept { return juce::Time (currentTimeMillis()); }

    /** Milliseconds elapsed from an earlier counter value, correct across the counter's wrap. */
    static juce::uint32 elapsedSince (juce::uint32 earlier, juce::uint32 now) noexcept { return now - earlier; }
};
