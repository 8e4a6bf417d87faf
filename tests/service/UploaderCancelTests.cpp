/*
 * Checks how Uploader::cancel and a later start handle an answer that is still in flight. The
 * tests use UploaderTest's fake service, and heldReply keeps one call open until the test releases
 * it. Each parameterised case holds one call and cancels or restarts while that call is
 * outstanding. It then releases the call and pumps the pool until idle, so the late answer is
 * handled before the checks run. The checks cover the state right after the cancel, which
 * presigned key (if any) goes to the discard path, which later steps ran, and whether the bounce
 * and take folder survive. Further tests cancel after a failure or after completion, and destroy
 * the uploader or empty the pool during a PUT that never answers.
 */
#include "tests/service/UploaderRig.h"
#include "tests/support/NamedAfterCase.h"

namespace
{
    // Names the presigned key a case expects the cancel to discard: none, the bounce's key from
    // the first presign, or the stems' key from the second presign.
    enum class Discard
    {
        none,
        bounce,
        stems
    };

    struct CancelCase
    {
        const char* name;
        // The path whose answer is held open until the test releases it.
        const char* heldPath;
        // Zero-based index of the held call among the calls to heldPath, so 1 on the presign path
        // is the stems' presign.
        int heldCall;
        // Status of the held answer: 200 gives the path's normal body, and any other status gives
        // an error body.
        int heldStatus;
        // The state the test waits for before it cancels.
        Uploader::State cancelIn;
        Uploader::State stateAfterCancel; // at once, before the held answer arrives
        Discard discard;
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const CancelCase& step, std::ostream* stream)
    {
        *stream << step.name;
    }
    class UploaderCancelTest : public UploaderTest, public testing::WithParamInterface<CancelCase>
    {
    protected:
        // Reads the key from the presign payloads in call order: index 0 for Discard::bounce and 1
        // otherwise. It returns an empty String when that presign was never sent, which keeps the
        // lookup inside the vector.
        juce::String keyOf (Discard discard) const
        {
            const auto presigns = payloadsOf (presignPath);
            const auto index = discard == Discard::bounce ? 0u : 1u;
            return index < presigns.size() ? presigns[index]["path"].toString() : juce::String();
        }
    };
} // namespace

TEST_P (UploaderCancelTest, CancelStopsTheStepInFlightAndDiscardsOnlyWhatItLeftUnused)
{
    const auto& step = GetParam();
    // A held success reuses the fixture's normal body for that path, and a refusal carries an
    // error message instead.
    auto body =
        step.heldStatus == 200 ? normalReply (step.heldPath, {}).body : juce::String (R"({"error":{"message":"No."}})");

    // The presign answer is built here with its own address, because the default request passed to
    // normalReply above carries no key for it to echo.
    if (juce::String (step.heldPath) == presignPath)
        body = R"({"result":{"uploadURL":")" + baseUrl + R"(/storage?held=1"}})";

    const auto held = heldReply (step.heldStatus, body);
    // Only the call with index heldCall waits; every other call to that path still gets the normal
    // reply, so earlier steps complete.
    answerCall (step.heldPath, step.heldCall, held);

    uploader->start (requestFor ({}, true));
    runUntilState (step.cancelIn);
    // Waiting for heldCall + 1 requests confirms that the held call has reached the service, so
    // the cancel lands while the call is outstanding and not before it is sent.
    ASSERT_TRUE (service.waitForRequestCount (step.heldPath, step.heldCall + 1, 60000));

    uploader->cancel();
    // In most cases the uploader is idle at once. During finalizing it stays busy, because the
    // held answer still decides whether a version was made.
    EXPECT_EQ (uploader->getState(), step.stateAfterCancel);

    held.hold->release();
    // Releasing the hold lets the late answer reach the message thread. Pumping until the pool is
    // idle also runs any discard job that the answer queues.
    runUntilPoolIsIdle();
    const auto expectedDiscards = step.discard == Discard::none ? 0 : 1;

    EXPECT_EQ (uploader->getState(), Uploader::idle);
    ASSERT_EQ (service.getRequestCount (discardPath), expectedDiscards);

    if (expectedDiscards > 0)
    {
        // The single discarded key must be the presign path of the object that the cancelled run
        // left unused.
        EXPECT_EQ (discardedKeys()[0], keyOf (step.discard));
    }

    // Nothing after the cancelled step ran, and the bounce and its take stay for the caller.
    const auto paths = calledPaths();
    // Attach appears once only when the cancel came while attach was held. A cancel in any earlier
    // state stops the run before attaching.
    EXPECT_EQ (std::count (paths.begin(), paths.end(), juce::String (attachPath)),
               step.cancelIn == Uploader::attachingStems ? 1 : 0);
    EXPECT_TRUE (bounce.existsAsFile());
    EXPECT_TRUE (takeFolder.exists());
}

// Every busy state is covered, and finalize and attach are each covered twice. An accepted answer
// uses the key, so nothing is discarded, while a refused one (500) leaves it unused:
// FinalizingRefused discards the bounce key and AttachingRefused discards the stems key.
INSTANTIATE_TEST_SUITE_P (EachBusyState, UploaderCancelTest,
                          testing::Values (CancelCase { "PresigningBounce", UploaderPaths::presign, 0, 200,
                                                        Uploader::presigningAudio, Uploader::idle, Discard::bounce },
                                           CancelCase { "PuttingBounce", UploaderPaths::storage, 0, 200,
                                                        Uploader::uploadingAudio, Uploader::idle, Discard::bounce },
                                           CancelCase { "FinalizingWithVersionMade", UploaderPaths::finalize, 0, 200,
                                                        Uploader::finalizing, Uploader::finalizing, Discard::none },
                                           CancelCase { "FinalizingRefused", UploaderPaths::finalize, 0, 500,
                                                        Uploader::finalizing, Uploader::finalizing, Discard::bounce },
                                           CancelCase { "PresigningStems", UploaderPaths::presign, 1, 200,
                                                        Uploader::uploadingStems, Uploader::idle, Discard::stems },
                                           CancelCase { "AttachingAccepted", UploaderPaths::attach, 0, 200,
                                                        Uploader::attachingStems, Uploader::idle, Discard::none },
                                           CancelCase { "AttachingRefused", UploaderPaths::attach, 0, 500,
                                                        Uploader::attachingStems, Uploader::idle, Discard::stems }),
                          NamedAfterCase());

// Finalize answers version 9 only after the cancel. The uploader still records that version,
// reports finished once and never moves on to the stems.
TEST_F (UploaderTest, CancelDuringFinalizeStillReportsTheVersionMade)
{
    const auto held = heldReply (200, R"({"result":{"versionNumber":9,"pending":false}})");
    answerCall (finalizePath, 0, held);

    uploader->start (requestFor ({}, true));
    runUntilState (Uploader::finalizing);
    uploader->cancel();
    held.hold->release();
    runUntilState (Uploader::idle);

    EXPECT_TRUE (uploader->isFinalized());
    EXPECT_EQ (uploader->getVersionNumber(), 9);
    EXPECT_EQ (finishedCalls, 1);

    runUntilPoolIsIdle();
    EXPECT_EQ (service.getRequestCount (presignPath), 1); // the stems never started
}

TEST_F (UploaderTest, CancelWhileBuildingTheArchiveDropsItsResult)
{
    // Posted from the finalize answer, the cancel runs before the archive's result can come back.
    auto cancelledIn = Uploader::idle;
    uploader->onFinished = [this, &cancelledIn]
    {
        juce::MessageManager::callAsync (
            [this, &cancelledIn]
            {
                // Records the state at the moment of cancelling, so the test can show that the
                // cancel really hit buildingStemZip.
                cancelledIn = uploader->getState();
                uploader->cancel();
            });
    };

    uploader->start (requestFor ({}, true));
    runUntilState (Uploader::idle);

    EXPECT_EQ (cancelledIn, Uploader::buildingStemZip);
    runUntilPoolIsIdle();
    EXPECT_EQ (uploader->getState(), Uploader::idle);
    // A single presign shows that the archive's result never led to the stems' presign. With no
    // stems key made, there is nothing to discard.
    EXPECT_EQ (service.getRequestCount (presignPath), 1);
    EXPECT_EQ (service.getRequestCount (discardPath), 0);
}

TEST_F (UploaderTest, CancelAfterAFailureDiscardsTheUnusedKeyOnce)
{
    // Finalize fails, which leaves the bounce's key presigned and PUT but unused.
    answerCall (finalizePath, 0, jsonReply (500, R"({"error":{"message":"Busy."}})"));

    uploader->start (requestFor ({}, true));
    runUntilSettled();
    ASSERT_EQ (uploader->getState(), Uploader::failed);

    uploader->cancel();
    // The repeated cancel must not send another discard, and the one-element comparison below
    // checks that exactly one was sent.
    uploader->cancel();
    runUntilDiscards (1);

    EXPECT_EQ (uploader->getState(), Uploader::idle);
    EXPECT_EQ (discardedKeys(), juce::StringArray (payloadsOf (presignPath).at (0)["path"].toString()));
}

// A finished run has used every key it presigned, so cancelling it only returns the uploader to
// idle.
TEST_F (UploaderTest, CancelAfterDoneDiscardsNothing)
{
    uploader->start (requestFor ({}, true));
    runUntilSettled();
    ASSERT_EQ (uploader->getState(), Uploader::done);

    uploader->cancel();
    runUntilPoolIsIdle();

    EXPECT_EQ (uploader->getState(), Uploader::idle);
    EXPECT_EQ (service.getRequestCount (discardPath), 0);
}

//==============================================================================
namespace
{
    struct LateAnswerCase
    {
        const char* name;
        const char* heldPath;
        // The state in which the second start is made while the held call is still outstanding.
        Uploader::State restartIn;
        // Whether the late answer ends in a discard of the earlier run's key; the Finalize case
        // expects no discard.
        bool discardsTheOldKey;
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const LateAnswerCase& step, std::ostream* stream)
    {
        *stream << step.name;
    }

    class UploaderLateAnswerTest : public UploaderTest, public testing::WithParamInterface<LateAnswerCase>
    {
    };
} // namespace

TEST_P (UploaderLateAnswerTest, AnswerOfAnEarlierRunLeavesTheNewRunAlone)
{
    const auto& step = GetParam();
    // The held presign answer needs an address of its own, as in the cancel cases, because the
    // default request holds no key to echo.
    const auto body = juce::String (step.heldPath) == presignPath
                          ? R"({"result":{"uploadURL":")" + baseUrl + R"(/storage?old=1"}})"
                          : normalReply (step.heldPath, {}).body;
    const auto held = heldReply (200, body);
    answerCall (step.heldPath, 0, held);

    uploader->start (requestFor ({}, false));
    runUntilState (step.restartIn);
    ASSERT_TRUE (service.waitForRequestCount (step.heldPath, 1, 60000));
    // At every restartIn the first presign has already been sent, so its path is the earlier run's
    // key.
    const auto oldKey = payloadsOf (presignPath).at (0)["path"].toString();
    const auto oldTrackId = uploader->getTrackId();

    uploader->start (requestFor ({}, false));
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();
    const auto newKey = payloadsOf (presignPath).back()["path"].toString();
    // Each start makes a fresh key and, because the target's track id is empty, a fresh track id.
    EXPECT_NE (newKey, oldKey);
    EXPECT_NE (uploader->getTrackId(), oldTrackId);

    // The earlier run's answer comes back only now, after the new run is done.
    held.hold->release();
    runUntilPoolIsIdle();

    // The late answer must leave the finished run's state unchanged.
    EXPECT_EQ (uploader->getState(), Uploader::done);
    EXPECT_EQ (discardedKeys(), step.discardsTheOldKey ? juce::StringArray (oldKey) : juce::StringArray());
    // The earlier run's answer must not call onFinished a second time, and finalize must name the
    // new run's key.
    EXPECT_EQ (finishedCalls, 1);
    EXPECT_EQ (payloadsOf (finalizePath).back()["audioObjectKey"].toString(), newKey);
}

INSTANTIATE_TEST_SUITE_P (
    EachStepInFlight, UploaderLateAnswerTest,
    testing::Values (LateAnswerCase { "Presign", UploaderPaths::presign, Uploader::presigningAudio, true },
                     LateAnswerCase { "Put", UploaderPaths::storage, Uploader::uploadingAudio, true },
                     LateAnswerCase { "Finalize", UploaderPaths::finalize, Uploader::finalizing, false }),
    NamedAfterCase());

//==============================================================================
namespace
{
    // The storage takes the whole body and never answers; with the production time-outs only a
    // cancel ends the transfer.
    class UploaderRemovalTest : public UploaderTest
    {
    protected:
        // Starts a run whose first PUT the storage accepts but never answers, and returns once
        // that PUT has reached the service.
        void startHangingPut()
        {
            FakeVelmoraService::Reply reply;
            reply.behaviour = FakeVelmoraService::Behaviour::noAnswer;
            answerCall (storagePath, 0, reply);

            // This uploader replaces the fixture's uploader and has no onFinished handler.
            uploader = std::make_unique<Uploader> (client, pool, environment.environment);
            uploader->start (requestFor ({}, false));
            runUntilState (Uploader::uploadingAudio);
            ASSERT_TRUE (service.waitForRequestCount (storagePath, 1, 60000));
        }
    };
} // namespace

TEST_F (UploaderRemovalTest, DestroyingTheUploaderStopsItsRunningPut)
{
    startHangingPut();

    uploader.reset();

    EXPECT_EQ (pool.getNumJobs(), 0); // the PUT ended inside the destructor's wait
    ASSERT_TRUE (MessagePump::runPending()); // its posted result finds no uploader
    // Destroying the uploader leaves the bounce on disk.
    EXPECT_TRUE (bounce.existsAsFile());
}

TEST_F (UploaderRemovalTest, EmptyingThePoolStopsARunningPut)
{
    startHangingPut();

    // What the processor does first when it is deleted; the bound only keeps a fault from hanging the test.
    EXPECT_TRUE (pool.removeAllJobs (true, 20000));

    // The uploader is destroyed only after the pool has no jobs left, and the messages pumped next
    // still run with no uploader present.
    uploader.reset();
    ASSERT_TRUE (MessagePump::runPending());
    EXPECT_TRUE (bounce.existsAsFile());
}
