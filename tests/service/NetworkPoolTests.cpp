/*
 * Tests for NetworkPool: it starts only when its first job is added, jobs added from four threads
 * at once all run, and destroying it asks a running job to exit and waits for that job to finish
 * before returning.
 */
#include "mixvane/service/NetworkPool.h"
#include "tests/support/RunTogether.h"

#include <gtest/gtest.h>

TEST (NetworkPool, StartsWithItsFirstJobAndRunsIt)
{
    NetworkPool pool;
    EXPECT_FALSE (pool.hasStarted());
    EXPECT_EQ (pool.getNumJobs(), 0);
    // With no jobs, stopping everything reports success at once.
    EXPECT_TRUE (pool.removeAllJobs (true, 1000)); // nothing to stop

    juce::WaitableEvent ran;
    pool.addJob ([&ran] { ran.signal(); });

    EXPECT_TRUE (pool.hasStarted());
    EXPECT_TRUE (ran.wait (10000));
}

TEST (NetworkPool, JobsAddedFromSeveralThreadsAtOnceAllRunOnOnePool)
{
    NetworkPool pool;
    std::atomic<int> runs { 0 };
    std::vector<std::function<void()>> jobs (64, [&] { pool.addJob ([&runs] { ++runs; }); });

    runTogether (jobs, 4);

    // Polls for up to 2000 × 5 ms, about ten seconds, and stops early once all 64 runs are
    // counted.
    for (int attempt = 0; attempt < 2000 && runs.load() < 64; ++attempt)
        juce::Thread::sleep (5);

    EXPECT_EQ (runs.load(), 64);
}

TEST (NetworkPool, DestructionInterruptsARunningJobAndWaitsForIt)
{
    std::atomic<bool> stopped { false };
    juce::WaitableEvent running;

    {
        NetworkPool pool;
        pool.addJob (
            [&]
            {
                running.signal();

                // The job ends only when the pool asks it to exit, so stopped can be true only if
                // destruction waited for it.
                while (! juce::ThreadPoolJob::getCurrentThreadPoolJob()->shouldExit())
                    juce::Thread::sleep (1);

                stopped = true;
            });

        ASSERT_TRUE (running.wait (10000));
    }

    EXPECT_TRUE (stopped.load());
}
