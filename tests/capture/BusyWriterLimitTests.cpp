#include "shared/capture/BusyWriterLimit.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    struct BusyCount
    {
        int turns = 0, mostBusy = 0;
    };

    /** Six writers taking 200 turns each, every writer from the limit that limitFor gives it: how many turns
        were taken, and the most writers that were ever busy at once.
    */
    BusyCount countBusyWriters (const std::function<BusyWriterLimit&(int writer)>& limitFor)
    {
        std::atomic<int> busy { 0 }, mostBusy { 0 }, turns { 0 };
        std::vector<std::thread> writers;

        for (int writer = 0; writer < 6; ++writer)
            writers.emplace_back (
                [&, writer]
                {
                    auto& limit = limitFor (writer);

                    for (int pass = 0; pass < 200; ++pass)
                    {
                        const BusyWriterLimit::Turn turn (limit);
                        const auto now = ++busy;

                        for (auto most = mostBusy.load(); now > most && ! mostBusy.compare_exchange_weak (most, now);)
                        {
                        }

                        std::this_thread::yield();
                        --busy;
                        ++turns;
                    }
                });

        for (auto& writer : writers)
            writer.join();

        return { turns.load(), mostBusy.load() };
    }
} // namespace

TEST (BusyWriterLimit, NoMoreWritersWorkAtOnceThanTheLimit)
{
    BusyWriterLimit limit (2);
    const auto count = countBusyWriters ([&] (int) -> BusyWriterLimit& { return limit; });

    EXPECT_EQ (count.turns, 6 * 200);
    EXPECT_LE (count.mostBusy, 2);
    EXPECT_EQ (limit.getWaitingCount(), 0);
}

TEST (BusyWriterLimit, TurnsGoInTheOrderAsked)
{
    BusyWriterLimit limit (1);
    juce::CriticalSection orderLock;
    std::vector<int> order;
    std::vector<std::thread> writers;

    {
        const BusyWriterLimit::Turn held (limit);

        for (int writer = 0; writer < 4; ++writer)
        {
            writers.emplace_back (
                [&, writer]
                {
                    const BusyWriterLimit::Turn turn (limit);
                    const juce::ScopedLock scopedLock (orderLock);
                    order.push_back (writer);
                });

            // The next writer asks only once this one waits in line.
            ASSERT_TRUE (MessagePump::runUntil ([&] { return limit.getWaitingCount() == writer + 1; }));
        }
    }

    for (auto& writer : writers)
        writer.join();

    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3 }));
}

TEST (BusyWriterLimit, CaptureWritersLeaveOneCoreToTheAudioThread)
{
    EXPECT_EQ (BusyWriterLimit::forCaptureWriters().getMaximumBusyWriters(),
               juce::jmax (1, juce::SystemStats::getNumCpus() - 1));
}

// The plug-in modules of a process each have their own statics; their limits count their turns together
// in one word of memory that all of them map.
TEST (BusyWriterLimit, LimitsOfSeveralModulesOverOneSharedCountNeverExceedItTogether)
{
    std::uint32_t sharedTurns = 0;
    BusyWriterLimit firstModule (2, sharedTurns, nullptr);
    BusyWriterLimit secondModule (2, sharedTurns, nullptr);
    const auto count = countBusyWriters ([&] (int writer) -> BusyWriterLimit&
                                         { return writer % 2 == 0 ? firstModule : secondModule; });

    EXPECT_EQ (count.turns, 6 * 200);
    EXPECT_LE (count.mostBusy, 2);
    EXPECT_EQ (firstModule.getWaitingCount(), 0);
    EXPECT_EQ (secondModule.getWaitingCount(), 0);
}

TEST (BusyWriterLimit, SharedTurnsGoInTheOrderAskedWhicheverModuleAsked)
{
    std::uint32_t sharedTurns = 0xfffefffeu; // both counts wrap on the way
    BusyWriterLimit firstModule (1, sharedTurns, nullptr);
    BusyWriterLimit secondModule (1, sharedTurns, nullptr);
    juce::CriticalSection orderLock;
    std::vector<int> order;
    std::vector<std::thread> writers;

    {
        const BusyWriterLimit::Turn held (firstModule);

        for (int writer = 0; writer < 4; ++writer)
        {
            writers.emplace_back (
                [&, writer]
                {
                    const BusyWriterLimit::Turn turn (writer % 2 == 0 ? secondModule : firstModule);
                    const juce::ScopedLock scopedLock (orderLock);
                    order.push_back (writer);
                });

            // The next writer asks only once this one waits in line; either module sees the whole line.
            ASSERT_TRUE (MessagePump::runUntil ([&] { return firstModule.getWaitingCount() == writer + 1; }));
            EXPECT_EQ (secondModule.getWaitingCount(), writer + 1);
        }
    }

    for (auto& writer : writers)
        writer.join();

    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (firstModule.getWaitingCount(), 0);
}
