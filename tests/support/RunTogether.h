#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

/** Runs every job once on `numThreads` threads that start at the same moment, thread t taking jobs t,
    t + numThreads, and so on, so that what the jobs do meets head-on. Returns when all are done.
*/
inline void runTogether (const std::vector<std::function<void()>>& jobs, int numThreads)
{
    std::atomic<int> started { 0 };
    std::vector<std::thread> threads;

    for (int thread = 0; thread < numThreads; ++thread)
    {
        threads.emplace_back (
            [&, thread]
            {
                ++started;

                while (started.load() < numThreads)
                    std::this_thread::yield();

                for (auto job = (size_t) thread; job < jobs.size(); job += (size_t) numThreads)
                    jobs[job]();
            });
    }

    for (auto& thread : threads)
        thread.join();
}
