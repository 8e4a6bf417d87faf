#include "shared/capture/BusyWriterLimit.h"

#include <atomic>

namespace
{
    constexpr std::uint32_t ticketMask = 0xffffu;
    constexpr std::uint32_t givenBackUnit = 0x10000u;
    constexpr int sharedTurnPollMs = 1;

    std::uint32_t ticketsOf (std::uint32_t word) noexcept
    {
        return word & ticketMask;
    }
    std::uint32_t givenBackOf (std::uint32_t word) noexcept
    {
        return word >> 16;
    }

    // How far a ticket is beyond the turns given back; both counters wrap at 16 bits. Negative once later
    // tickets have given back turns before this one's writer looked: it may work then too.
    int ticketsAhead (std::uint32_t ticket, std::uint32_t word) noexcept
    {
        return (int) (std::int16_t) (std::uint16_t) (ticket - givenBackOf (word));
    }

    static_assert (std::atomic_ref<std::uint32_t>::is_always_lock_free);
} // namespace

BusyWriterLimit::BusyWriterLimit (int maximumBusyWriters)
    : maximumBusy (juce::jmax (1, maximumBusyWriters))
{
}

BusyWriterLimit::BusyWriterLimit (int maximumBusyWriters, std::uint32_t& sharedTurnsToUse,
                                  std::shared_ptr<const void> keepAlive)
    : maximumBusy (juce::jlimit (1, 1 << 14, maximumBusyWriters))
    , sharedTurns (&sharedTurnsToUse)
    , sharedMemory (std::move (keepAlive))
{
}

int BusyWriterLimit::getCaptureWriterMaximum()
{
    return juce::SystemStats::getNumCpus() - 1;
}

BusyWriterLimit& BusyWriterLimit::forCaptureWriters()
{
    static BusyWriterLimit limit (getCaptureWriterMaximum());
    return limit;
}

int BusyWriterLimit::getWaitingCount() const
{
    if (sharedTurns != nullptr)
    {
        const auto word = std::atomic_ref<std::uint32_t> (*sharedTurns).load();
        return juce::jmax (0, ticketsAhead (ticketsOf (word), word) - maximumBusy);
    }

    const juce::ScopedLock scopedLock (lock);
    return (int) waiting.size();
}

void BusyWriterLimit::take()
{
    if (sharedTurns != nullptr)
    {
        takeShared();
        return;
    }

    juce::WaitableEvent turnGiven;

    {
        const juce::ScopedLock scopedLock (lock);

        if (busy < maximumBusy && waiting.empty())
        {
            ++busy;
            return;
        }

        waiting.push_back (&turnGiven);
    }

    // The writer that gives its turn back hands it to the first in line, so the count of busy writers
    // never drops on the way.
    turnGiven.wait (-1);
}

// A ticket lock with room for several: tickets go out in order, and a ticket works once it is less than
// the limit beyond the turns given back, so that no more than the limit ever work at once. No lock is
// shared between modules, and a waiting writer only reads the word.
void BusyWriterLimit::takeShared()
{
    const std::atomic_ref<std::uint32_t> word (*sharedTurns);
    auto current = word.load();

    while (! word.compare_exchange_weak (current, (current & ~ticketMask) | ((current + 1) & ticketMask)))
    {
    }

    const auto ticket = ticketsOf (current);

    while (ticketsAhead (ticket, word.load()) >= maximumBusy)
        juce::Thread::sleep (sharedTurnPollMs);
}

void BusyWriterLimit::giveBack()
{
    if (sharedTurns != nullptr)
    {
        // The high half wraps by itself at 32 bits.
        std::atomic_ref<std::uint32_t> (*sharedTurns).fetch_add (givenBackUnit);
        return;
    }

    const juce::ScopedLock scopedLock (lock);

    if (waiting.empty())
    {
        --busy;
        return;
    }

    waiting.front()->signal();
    waiting.pop_front();
}

BusyWriterLimit::Turn::Turn (BusyWriterLimit& limitToUse)
    : limit (limitToUse)
{
    limit.take();
}

BusyWriterLimit::Turn::~Turn()
{
    limit.giveBack();
}
