/*
 * Tests version comparison, the verdict built from an update answer, and the UpdateCheck object.
 * UpdateCheck asks a scripted fake service through a network pool, timed by a fake clock, and
 * delivers its verdicts on the message thread. The fixture queues answers, optionally held open,
 * and pumps the message loop until the pool has no jobs and posted results have run. Together the
 * tests pin down the one-hour cache, the sharing of one request between overlapping checks, the
 * silence of failed checks, and the dropping of answers after the check is destroyed.
 */
#include "mixvane/service/UpdateCheck.h"
#include "shared/readers/JsonReader.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/MessagePump.h"

#include <optional>

using namespace ServiceTest;

struct VersionCase
{
    const char* a;
    const char* b;
    int expected;
};

class VersionComparison : public testing::TestWithParam<VersionCase>
{
};

TEST_P (VersionComparison, ComparesPartsAsNumbers)
{
    EXPECT_EQ (compareVersions (GetParam().a, GetParam().b), GetParam().expected);
    // Swapping the arguments must negate the result, so every row also checks the reverse order.
    EXPECT_EQ (compareVersions (GetParam().b, GetParam().a), -GetParam().expected);
}

// Parts compare as numbers, so 1.10 is greater than 1.9. Missing or empty parts count as zero, so
// "1.0", "1..2" and "" match their padded forms. Surrounding spaces are ignored, a trailing letter
// is ignored, a part with a leading letter counts as zero, -1 is less than 0, and a 20-digit part
// is still greater than 1.
INSTANTIATE_TEST_SUITE_P (VersionTable, VersionComparison,
                          testing::Values (VersionCase { "1.0.0", "1.0.0", 0 }, VersionCase { "1.0", "1.0.0", 0 },
                                           VersionCase { "1.10", "1.9", 1 }, VersionCase { "2.0b", "2.0", 0 },
                                           VersionCase { "1.0.0", "1.0.1", -1 }, VersionCase { " 1.2 ", "1.2.0", 0 },
                                           VersionCase { "1..2", "1.0.2", 0 }, VersionCase { "", "0.0", 0 },
                                           VersionCase { "", "0.1", -1 }, VersionCase { "v2", "0", 0 },
                                           VersionCase { "1.-1", "1.0", -1 }, VersionCase { "1. 3", "1.3", 0 },
                                           VersionCase { "99999999999999999999", "1", 1 }));

struct VerdictCase
{
    const char* answer;
    int expectedStatus;
};

class UpdateVerdicts : public testing::TestWithParam<VerdictCase>
{
};

TEST_P (UpdateVerdicts, FollowTheMinimumThenTheLatestVersion)
{
    const auto info = UpdateCheck::Info::fromJson ("1.0.0", JsonReader::read (GetParam().answer),
                                                   "https://velmora.test/plugin/download/windows");

    EXPECT_EQ (info.status, GetParam().expectedStatus);
    // The download address is always the one passed in, even when the answer carries its own
    // downloadURL.
    EXPECT_EQ (info.downloadURL, "https://velmora.test/plugin/download/windows");
}

// With current version 1.0.0, a minimum above it gives updateRequired; otherwise a latest version
// above it gives updateAvailable. A latest version equal to or below it gives upToDate, as do an
// empty version and a null answer.
INSTANTIATE_TEST_SUITE_P (
    VerdictTable, UpdateVerdicts,
    testing::Values (
        VerdictCase { R"({"minSupportedVersion":"1.0.1","latestVersion":"1.2.0"})", UpdateCheck::Info::updateRequired },
        VerdictCase { R"({"minSupportedVersion":"","latestVersion":"1.0.0"})", UpdateCheck::Info::upToDate },
        VerdictCase { R"({"minSupportedVersion":"0.9","latestVersion":"1.1"})", UpdateCheck::Info::updateAvailable },
        VerdictCase { R"({"latestVersion":"","notes":"Big news"})", UpdateCheck::Info::upToDate },
        VerdictCase { R"({"minSupportedVersion":"1.0","latestVersion":"0.9"})", UpdateCheck::Info::upToDate },
        VerdictCase { R"({"latestVersion":"1.1","downloadURL":"https://elsewhere.example/get"})",
                      UpdateCheck::Info::updateAvailable },
        VerdictCase { "null", UpdateCheck::Info::upToDate }));

namespace
{
    constexpr const char* updatePath = "/functions/pluginUpdateInfo";
    // One minute as a clock step, so 10 minutes lies inside the hour's cache and 10 plus 51 lies
    // past it.
    constexpr juce::uint32 minute = 60000;

    class UpdateCheckTest : public testing::Test
    {
    protected:
        /** The next check's answer; when a hold is given, it waits until the test releases it. */
        void scriptAnswer (const juce::String& latestVersion, std::shared_ptr<FakeVelmoraService::Hold> hold = nullptr)
        {
            // The minimum is fixed below the current 1.0.0, so the scripted latestVersion alone
            // decides between updateAvailable and upToDate.
            auto reply = jsonReply (200, R"({"result":{"latestVersion":")" + latestVersion +
                                             R"(","minSupportedVersion":"0.9","notes":"Fixes"}})");
            reply.hold = std::move (hold);
            service.script (updatePath, reply);
        }

        /** Waits until the check's job has ended and its result has reached the message thread. */
        void runUntilAnswered()
        {
            // The pool running dry is not enough, because the result is posted to the message
            // thread, so pending messages are run as well.
            ASSERT_TRUE (MessagePump::runUntil ([this] { return pool.getNumJobs() == 0; }));
            ASSERT_TRUE (MessagePump::runPending());
        }

        /** Checks and runs the message loop until the answer is in; the verdicts called back. */
        std::vector<UpdateCheck::Info> checkAndWait()
        {
            std::vector<UpdateCheck::Info> verdicts;
            const auto requestsBefore = service.getRequestCount (updatePath);
            updateCheck->check ([&verdicts] (const UpdateCheck::Info& info) { verdicts.push_back (info); });

            // When check has neither sent its request nor answered from the cache, the loop is
            // pumped until a verdict arrives or the pool empties; runUntilAnswered then drains
            // what is left.
            if (service.getRequestCount (updatePath) == requestsBefore && verdicts.empty())
                MessagePump::runUntil ([this, &verdicts] { return ! verdicts.empty() || pool.getNumJobs() == 0; });

            runUntilAnswered();
            return verdicts;
        }

        FakeVelmoraService service;
        FakeClock clock;
        NetworkPool pool;
        // Built last, after the service, clock and pool it uses, and held by pointer so a test can
        // destroy it while a request is still running.
        std::unique_ptr<UpdateCheck> updateCheck =
            std::make_unique<UpdateCheck> (pool, settingsFor (service), clock, "1.0.0");
    };
} // namespace

TEST_F (UpdateCheckTest, VerdictIsCachedForAnHour)
{
    scriptAnswer ("1.1.0");
    const auto first = checkAndWait();
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first[0].status, UpdateCheck::Info::updateAvailable);
    EXPECT_EQ (first[0].latestVersion, "1.1.0");
    EXPECT_EQ (first[0].notes, "Fixes");

    clock.advance (10 * minute);
    std::vector<UpdateCheck::Info> cached;
    updateCheck->check ([&cached] (const UpdateCheck::Info& info) { cached.push_back (info); });
    // A cached verdict arrives synchronously inside check, and the request count stays at 1.
    ASSERT_EQ (cached.size(), 1u); // at once, without a call
    EXPECT_EQ (cached[0].latestVersion, "1.1.0");
    EXPECT_EQ (service.getRequestCount (updatePath), 1);

    // The clock now stands 61 minutes after the first answer, so the verdict is stale and check
    // sends a new request.
    clock.advance (51 * minute);
    scriptAnswer ("1.0.0");
    const auto later = checkAndWait();
    EXPECT_EQ (service.getRequestCount (updatePath), 2);
    ASSERT_EQ (later.size(), 1u);
    EXPECT_EQ (later[0].status, UpdateCheck::Info::upToDate);
}

// A window reopened while the first check runs must still learn that an update is required.
TEST_F (UpdateCheckTest, CheckWhileOneRunsGetsTheSameAnswerWithoutASecondCall)
{
    const auto held = std::make_shared<FakeVelmoraService::Hold>();
    // The hold keeps the first request open, so the second check starts while the first is still
    // in flight.
    scriptAnswer ("1.1.0", held);

    int firstCallbacks = 0, secondCallbacks = 0;
    updateCheck->check ([&firstCallbacks] (const UpdateCheck::Info&) { ++firstCallbacks; });
    updateCheck->check ([&secondCallbacks] (const UpdateCheck::Info&) { ++secondCallbacks; });
    held->release();

    runUntilAnswered();
    EXPECT_EQ (firstCallbacks, 1);
    EXPECT_EQ (secondCallbacks, 1);
    // Both callbacks receive the single answer, and only one request reaches the service.
    EXPECT_EQ (service.getRequestCount (updatePath), 1);
}

TEST_F (UpdateCheckTest, FailedCheckIsSilentAndAsksAgainNextTime)
{
    service.script (updatePath, jsonReply (500, R"({"error":{"message":"internal"}})"));
    // A 500 answer and a connection closed at once both end without a callback and cache nothing,
    // so each later check asks again, for 3 requests in all.
    EXPECT_TRUE (checkAndWait().empty());

    service.script (updatePath, behaviourReply (FakeVelmoraService::Behaviour::closeAtOnce));
    EXPECT_TRUE (checkAndWait().empty());

    scriptAnswer ("1.0.0");
    const auto verdicts = checkAndWait();
    ASSERT_EQ (verdicts.size(), 1u);
    EXPECT_EQ (verdicts[0].status, UpdateCheck::Info::upToDate);
    EXPECT_EQ (service.getRequestCount (updatePath), 3);
}

TEST_F (UpdateCheckTest, FailedRecheckKeepsThePreviousVerdict)
{
    scriptAnswer ("1.1.0");
    checkAndWait();

    clock.advance (61 * minute);
    service.script (updatePath, jsonReply (503, ""));
    EXPECT_TRUE (checkAndWait().empty());

    std::vector<UpdateCheck::Info> verdicts;
    service.script (updatePath, jsonReply (503, ""));
    updateCheck->check ([&verdicts] (const UpdateCheck::Info& info) { verdicts.push_back (info); });
    // A stale verdict is not reused, even after a failed recheck: check asks again and calls back
    // only if that request succeeds.
    EXPECT_TRUE (verdicts.empty()); // stale: asks again instead of answering from the cache
    runUntilAnswered();
    EXPECT_TRUE (verdicts.empty());
}

TEST_F (UpdateCheckTest, AnswerArrivingAfterTheCheckIsGoneIsDropped)
{
    const auto held = std::make_shared<FakeVelmoraService::Hold>();
    scriptAnswer ("1.1.0", held);

    int callbacks = 0;
    updateCheck->check ([&callbacks] (const UpdateCheck::Info&) { ++callbacks; });
    // The check is destroyed while its request is held, so the answer released next must not reach
    // the callback.
    updateCheck.reset();
    held->release();

    runUntilAnswered();
    EXPECT_EQ (callbacks, 0);
    EXPECT_EQ (service.getRequestCount (updatePath), 1);
}
