#pragma once

#include "mixvane/service/Uploader.h"

#include <array>

/** When a failed automatic upload is tried again, and when it is given up: three attempts after
    growing pauses, only for failures that may pass. A manual upload is retried by its user. It decides;
    the controller retries. Message thread only.
*/
class UploadRetries
{
public:
    static constexpr std::array<juce::uint32, 3> delaysMs { 30000, 120000, 600000 };

    /** What to do about the uploader's state at this tick. */
    enum class Step
    {
        nothing,
        giveUp,   // the failure will not pass, or every attempt was made: name the bounce as left behind
        schedule, // the next attempt waits getDelayMs()
        retry,    // its pause is over
        wait      // its pause is over, but the take may not be sent now: asked again at the next tick
    };

    /** A new run of the uploader begins, automatic or manual. */
    void start (bool automaticSend) noexcept;

    /** mayRetryNow is the sending rule's answer for the take: a retry never goes out without it. */
    Step next (Uploader::State state, int code, juce::uint32 now, bool mayRetryNow) noexcept;

    /** The pause before the attempt that was scheduled last. */
    juce::uint32 getDelayMs() const noexcept { return delaysMs[(size_t) retries]; }

    /** A failed automatic upload waits for its next attempt. */
    bool isPending (Uploader::State state) const noexcept { return state == Uploader::failed && automatic && ! gaveUp; }

    /** The current run is automatic and was given up. */
    bool wasGivenUp() const noexcept { return automatic && gaveUp; }

private:
    bool automatic = false;
    int retries = 0;
    bool scheduled = false;
    juce::uint32 scheduledTime = 0;
    bool gaveUp = false;
};
