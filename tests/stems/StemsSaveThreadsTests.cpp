#include "mixvane/stems/StemsSaveThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

TEST (StemsSaveThreads, TheOwnersEndWaitsForASaveThatStillRuns)
{
    auto owner = std::make_unique<StemsSaveThreads>();
    juce::WaitableEvent started, destinationAnswers;
    std::atomic<bool> returned { false };
    juce::String threadName;

    ASSERT_TRUE (owner->launch ("Velmora stems save",
                                [&]
                                {
                                    threadName = juce::Thread::getCurrentThread()->getThreadName();
                                    started.signal();
                                    destinationAnswers.wait (20000);
                                    returned = true;
                                }));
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
    destinationAnswers.signal();
    ASSERT_TRUE (endOwner.waitForThreadToExit (20000));

    EXPECT_TRUE (ownerGone.load());
    EXPECT_TRUE (returned.load()) << "the owner ended before its save";
}
