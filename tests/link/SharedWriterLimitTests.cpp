#include "shared/link/LanecastLink.h"
#include "shared/link/LanecastLinkShared.h"
#include "tests/support/HeldCaptureWriters.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

// Each plug-in module of a DAW process maps the link file on its own, as these two mappings do: the
// capture writers of all of them take their turns from one count in that file.
TEST (SharedWriterLimit, TheModulesOfAProcessShareOneLimitThroughTheLinkFile)
{
    TestEnvironment environment;
    const auto file = LanecastLink::getLinkFile (environment);
    const auto firstModule = LanecastLink::Shared::makeWriterLimit (std::make_shared<LanecastLink::Shared> (file));
    const auto secondModule = LanecastLink::Shared::makeWriterLimit (std::make_shared<LanecastLink::Shared> (file));
    EXPECT_EQ (LanecastLink::Shared::makeWriterLimit (nullptr), nullptr) << "without a link, each module keeps its own";
    ASSERT_NE (firstModule, nullptr);
    ASSERT_NE (secondModule, nullptr);
    EXPECT_EQ (firstModule->getMaximumBusyWriters(), BusyWriterLimit::getCaptureWriterMaximum());

    HeldCaptureWriters held (*firstModule);
    std::atomic<bool> turnTaken { false };
    std::thread writer (
        [&]
        {
            const BusyWriterLimit::Turn turn (*secondModule);
            turnTaken = true;
        });

    const auto waits = MessagePump::runUntil ([&] { return secondModule->getWaitingCount() == 1; }, 20000);
    const auto takenWhileHeld = turnTaken.load();
    held.release();
    writer.join();

    EXPECT_TRUE (waits) << "the other module's writer did not wait for a turn";
    EXPECT_FALSE (takenWhileHeld);
    EXPECT_TRUE (turnTaken.load());
    EXPECT_EQ (firstModule->getWaitingCount(), 0);
}
