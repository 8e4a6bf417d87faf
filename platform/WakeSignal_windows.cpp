#include "platform/WakeSignal.h"

#include <windows.h>

// An auto-reset event: SetEvent takes no user-mode lock, and is called only when the waiter sleeps.
WakeSignal::WakeSignal()
    : systemEvent (CreateEventW (nullptr, FALSE, FALSE, nullptr))
{
}

WakeSignal::~WakeSignal()
{
    if (systemEvent != nullptr)
        CloseHandle (systemEvent);
}

void WakeSignal::sleepWhileWaiting (int timeoutMs) noexcept
{
    // Without an event (the system refused one) the waiter looks at the word again every millisecond.
    if (systemEvent == nullptr)
    {
        Sleep (1);
        return;
    }

    // A set left over from an earlier wait ends this one early; the caller then looks at the word.
    WaitForSingleObject (systemEvent, timeoutMs < 0 ? INFINITE : (DWORD) timeoutMs);
}

void WakeSignal::wakeSleeper() noexcept
{
    if (systemEvent != nullptr)
        SetEvent (systemEvent);
}
