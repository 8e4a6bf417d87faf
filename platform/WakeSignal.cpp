#include "platform/WakeSignal.h"

void WakeSignal::signal() noexcept
{
    if (word.load (std::memory_order_relaxed) == 1)
        return;

    if (word.exchange (1, std::memory_order_acq_rel) == 2)
        wakeSleeper();
}

bool WakeSignal::wait (int timeoutMs) noexcept
{
    auto expected = 0;

    // Announce the sleep; a signal that came first is taken at once.
    if (! word.compare_exchange_strong (expected, 2, std::memory_order_acq_rel))
    {
        word.store (0, std::memory_order_release);
        return true;
    }

    sleepWhileWaiting (timeoutMs);

    // Cleared before the caller looks for work: a signal after this wakes the next wait.
    return word.exchange (0, std::memory_order_acq_rel) == 1;
}
