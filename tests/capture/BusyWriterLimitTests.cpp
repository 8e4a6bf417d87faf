#include "shared/capture/BusyWriterLimit.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

TEST (BusyWriterLimit, NoMoreWritersWorkAtOnceThanTheLimit)
{
    BusyWriterLimit limit (2);
    std::atomic<int> busy { 0 }, mostBusy { 0 }, turns { 0 };
    std::vector<std::thread> writers;

    for (int writer = 0; writer < 6; ++writer)
        writers.emplace_back (
            [&]
            {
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

    EXPECT_EQ (turns.load(), 6 * 200);
    EXPECT_LE (mostBusy.load(), 2);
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
