#include "platform/WakeSignal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

// A futex on the signal's own word: the kernel sleeps only while the word still says "sleeping".
WakeSignal::WakeSignal() = default;
WakeSignal::~WakeSignal() = default;

void WakeSignal::sleepWhileWaiting (int timeoutMs) noexcept
{
    timespec timeout { timeoutMs / 1000, (long) (timeoutMs % 1000) * 1000000L };
    auto* address = reinterpret_cast<int*> (&word);

    // Relative time-out; an early return (a signal, EINTR, EAGAIN) is fine: the caller looks at the word.
    syscall (SYS_futex, address, FUTEX_WAIT_PRIVATE, 2, timeoutMs < 0 ? nullptr : &timeout, nullptr, 0);
}

void WakeSignal::wakeSleeper() noexcept
{
    syscall (SYS_futex, reinterpret_cast<int*> (&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
