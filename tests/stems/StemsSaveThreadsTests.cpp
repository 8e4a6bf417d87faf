/*
 * Checks StemsSaveThreads, which runs each save on its own named thread and holds that save's
 * shared cancel flag and take folder. Destroying the owner waits for saves that are still running.
 * stopAll sets each save's cancel flag and waits for saves that stop. It returns the take folders
 * of saves that stay blocked and drops them from the running count. Every wait is bounded at 20
 * seconds, so a failing case ends instead of hanging.
 */
#include "mixvane/stems/StemsSaveThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

TEST (StemsSaveThreads, TheOwnersEndWaitsForASaveThatStillRuns)
{
    // Held by a unique_ptr so that another thread can destroy the owner while the save still runs.
    auto owner = std::make_unique<StemsSaveThreads>();
    juce::WaitableEvent started, destinationAnswers;
    std::atomic<bool> returned { false };
    juce::String threadName;

    // This save never reads the cancel flag passed here. So returned can only be true when reset
    // returns if the owner's end waited for the save.
    ASSERT_NE (owner->launch ("Velmora stems save",
                              [&]
                              {
                                  threadName = juce::Thread::getCurrentThread()->getThreadName();
                                  started.signal();
                                  // The save blocks here until the test signals, so it is still
                                  // running when the owner's end begins.
                                  destinationAnswers.wait (20000);
                                  returned = true;
                              },
                              std::make_shared<std::atomic<bool>> (false), {}),
               nullptr);
    ASSERT_TRUE (started.wait (20000));
    EXPECT_EQ (threadName, "Velmora stems save");
    EXPECT_EQ (owner->getRunningCount(), 1);

    // The owner ends on another thread, as a host removes a plug-in; it returns only after the save.
    std::atomic<bool> ownerGone { false };
    struct Ending final : juce::Thread
    {
        Ending (std::unique_ptr<StemsSaveThreads>& ownerToEnd, std::atomic<bool>& gone)
            : juce::Thread ("owner's end")
            , owned (ownerToEnd)
            , flag (gone)
        {
        }

        void run() override
        {
            owned.reset();
            flag = true;
        }

        std::unique_ptr<StemsSaveThreads>& owned;
        std::atomic<bool>& flag;
    };

    Ending endOwner (owner, ownerGone);
    ASSERT_TRUE (endOwner.startThread());
    // The ending thread may reach reset before or after this signal. Either way, reset must not
    // return before the save has set returned.
    destinationAnswers.signal();
    ASSERT_TRUE (endOwner.waitForThreadToExit (20000));

    EXPECT_TRUE (ownerGone.load());
    EXPECT_TRUE (returned.load()) << "the owner ended before its save";
}

namespace
{
    /** A save whose write the destination holds (a network share that stopped answering) until the test
        lets it go; it looks at its cancel flag only between writes.
    */
    struct HeldWriteSave
    {
        juce::WaitableEvent started, writeReturns, ended;
        std::atomic<bool> cancelSeenAfterWrite { false };
        // Shared with the owner, which sets it when asked to stop. The save reads it only after
        // its write returns.
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>> (false);

        std::function<void()> work()
        {
            return [this]
            {
                started.signal();
                writeReturns.wait (20000);
                cancelSeenAfterWrite = cancel->load();
                ended.signal();
            };
        }
    };
} // namespace

TEST (StemsSaveThreads, ASaveHeldInAWriteIsLeftToEndOnItsOwnAndNamedByItsTakeFolder)
{
    HeldWriteSave held;
    const auto takeFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("take 7");
    StemsSaveThreads owner;

    const auto save = owner.launch ("Velmora stems save", held.work(), held.cancel, takeFolder);
    ASSERT_NE (save, nullptr);
    ASSERT_TRUE (held.started.wait (20000));

    // Called while the save is still blocked in its write, so stopAll has to leave it running and
    // not wait for it.
    const auto leftRunning = owner.stopAll();

    EXPECT_FALSE (held.ended.wait (0)) << "the owner waited for the held write";
    EXPECT_EQ (leftRunning, juce::Array<juce::File> { takeFolder });
    EXPECT_EQ (owner.getRunningCount(), 0);
    // The owner no longer counts the save, but the handle it returned still reports the save as
    // running.
    EXPECT_FALSE (save->hasEnded());

    // Once the destination answers, the save sees that it was asked to stop and ends by itself.
    held.writeReturns.signal();
    ASSERT_TRUE (held.ended.wait (20000));
    EXPECT_TRUE (held.cancelSeenAfterWrite.load());
}

TEST (StemsSaveThreads, ASaveThatStopsWhenAskedIsWaitedForAndNamedNowhere)
{
    auto cancel = std::make_shared<std::atomic<bool>> (false);
    juce::WaitableEvent started;
    std::atomic<bool> returned { false };
    StemsSaveThreads owner;

    ASSERT_NE (owner.launch ("Velmora stems save",
                             [&]
                             {
                                 started.signal();

                                 // A block at a time, each followed by a look at the flag.
                                 while (! cancel->load())
                                     juce::Thread::yield();

                                 returned = true;
                             },
                             cancel, {}),
               nullptr);
    ASSERT_TRUE (started.wait (20000));

    // This save checks its flag in a loop, so it ends once stopAll sets the flag, and no take
    // folder is left to name.
    EXPECT_TRUE (owner.stopAll().isEmpty());
    EXPECT_TRUE (returned.load());
}
