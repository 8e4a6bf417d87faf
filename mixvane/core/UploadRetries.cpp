/*
 * Decides, tick by tick, what becomes of a failed automatic upload: start resets a run, and each
 * failed tick of next first schedules an attempt, then retries after that attempt's pause, or
 * gives the run up.
 */
#include "mixvane/core/UploadRetries.h"

#include "platform/Clock.h"

namespace
{
    // No answer, a request to slow down and server errors may pass; anything else will fail again.
    bool isWorthRetrying (int code) noexcept
    {
        return code == 0 || code == 429 || code >= 500;
    }
} // namespace

void UploadRetries::start (bool automaticSend) noexcept
{
    automatic = automaticSend;
    retries = 0;
    scheduled = false;
    gaveUp = false;
}

UploadRetries::Step UploadRetries::next (Uploader::State state, int code, juce::uint32 now, bool mayRetryNow) noexcept
{
    if (state != Uploader::failed)
    {
        scheduled = false;
        return Step::nothing;
    }

    if (! automatic)
        return Step::nothing;

    // After three retries, retries is 3, no pause is left, and the next failure gives up; gaveUp
    // makes that happen once per run.
    if (! isWorthRetrying (code) || retries >= (int) delaysMs.size())
    {
        if (gaveUp)
            return Step::nothing;

        gaveUp = true;
        return Step::giveUp;
    }

    if (! scheduled)
    {
        scheduled = true;
        scheduledTime = now;
        return Step::schedule;
    }

    // The first attempt waits 30000 ms from the tick that scheduled it, the second 120000.
    if (Clock::elapsedSince (scheduledTime, now) < getDelayMs())
        return Step::nothing;

    if (! mayRetryNow)
        return Step::wait;

    ++retries;
    scheduled = false;
    return Step::retry;
}
