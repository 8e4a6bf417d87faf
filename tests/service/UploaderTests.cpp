/*
 * Drives Uploader runs end to end against the fake service through presign, PUT and finalize,
 * followed for stems by building the archive, presigning it, PUTting it and attaching it. The
 * tests inspect each payload's keys and values, the shape of the generated keys and track ids, and
 * the exact URL, headers and body of each PUT. After success the bounce and take folder are
 * removed, and only the take's JSON files move into the reports folder. Parameterised cases fail
 * one step and check that retry resumes at that step with the right presign, including the reissue
 * flag. Other cases cover storage failures, malformed answers, header values containing line
 * breaks, a restart from onFinished, and take folders outside the captures folder.
 */
#include "tests/service/UploaderRig.h"
#include "tests/support/NamedAfterCase.h"

#include <regex>

namespace
{
    // Audio keys are "audio_files/" followed by an uppercase version-4 UUID and ".wav"; stems keys
    // below use "stems/" and ".zip".
    const std::regex audioKeyPattern {
        "^audio_files/[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.wav$"
    };
    const std::regex stemsKeyPattern {
        "^stems/[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.zip$"
    };
    // Generated track ids are exactly twenty ASCII letters or digits.
    const std::regex newTrackIdPattern { "^[A-Za-z0-9]{20}$" };

    // std::regex_match only succeeds when the pattern covers the whole text, so the anchors are
    // only there for clarity.
    bool matches (const juce::var& text, const std::regex& pattern)
    {
        return std::regex_match (text.toString().toStdString(), pattern);
    }

    juce::String bodyText (const FakeVelmoraService::Request& request)
    {
        return request.body.toString();
    }
} // namespace

TEST_F (UploaderTest, NewTrackWithStemsTakesTheWholeRoadAndCleansUp)
{
    const auto bounceText = bounce.loadFileAsString();
    auto request = requestFor ({}, true);
    // Path separators and colons in the title must reach finalize unchanged, as the trackTitle
    // check further down shows.
    request.newTrackTitle = "../Mixes/..\\Night:Drive"; // a title is only ever sent, never a path

    uploader->start (request);
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();
    // The exact call order is bounce presign, bounce PUT, finalize, then stems presign, stems PUT
    // and attach.
    EXPECT_EQ (calledPaths(), (std::vector<juce::String> { presignPath, storagePath, finalizePath, presignPath,
                                                           storagePath, attachPath }));

    const auto presigns = payloadsOf (presignPath);
    const auto finalize = payloadsOf (finalizePath).at (0);
    const auto attach = payloadsOf (attachPath).at (0);
    const auto trackId = uploader->getTrackId();

    // Each payload must carry exactly these keys, in the order jsonKeysOf lists them, so any added
    // or missing field fails the test.
    EXPECT_EQ (jsonKeysOf (presigns.at (0)), juce::StringArray ({ "path", "contentType", "fileSize", "artistID",
                                                                  "projectID", "trackID", "reissue" }));
    EXPECT_EQ (jsonKeysOf (finalize), juce::StringArray ({ "kind", "artistID", "projectID", "trackID", "trackTitle",
                                                           "orderIndex", "audioObjectKey", "notes", "auto" }));
    EXPECT_EQ (jsonKeysOf (attach), juce::StringArray ({ "artistID", "projectID", "trackID", "audioObjectKey",
                                                         "stemObjectKey", "fileSize" }));

    const auto audioKey = presigns.at (0)["path"].toString();
    const auto stemsKey = presigns.at (1)["path"].toString();
    EXPECT_TRUE (matches (audioKey, audioKeyPattern)) << audioKey;
    EXPECT_TRUE (matches (stemsKey, stemsKeyPattern)) << stemsKey;
    // For example, 12 characters of "audio_files/" plus 36 of the UUID plus 4 of ".wav" make 52,
    // and 6 + 36 + 4 make 46 for a stems key.
    EXPECT_EQ (audioKey.length(), 52);
    EXPECT_EQ (stemsKey.length(), 46);
    EXPECT_EQ (presigns.at (0)["contentType"].toString(), "audio/wav");
    EXPECT_EQ (presigns.at (1)["contentType"].toString(), "application/zip");
    // The bounce is ASCII text, so its length in characters is its size in bytes: 500 copies of a
    // 12-character string give 6000.
    EXPECT_EQ ((juce::int64) presigns.at (0)["fileSize"], (juce::int64) bounceText.length());
    EXPECT_FALSE ((bool) presigns.at (0)["reissue"]);
    EXPECT_FALSE ((bool) presigns.at (1)["reissue"]);

    // The request's track id was empty, so the uploader made one, and every payload below must
    // carry that same id.
    EXPECT_TRUE (matches (trackId, newTrackIdPattern)) << trackId;

    for (const auto& payload : { presigns.at (0), presigns.at (1), finalize, attach })
    {
        EXPECT_EQ (payload["trackID"].toString(), trackId);
        EXPECT_EQ (payload["artistID"].toString(), "artist-1");
        EXPECT_EQ (payload["projectID"].toString(), "project-1");
    }

    EXPECT_EQ (finalize["kind"].toString(), "createTrack");
    EXPECT_EQ (finalize["trackTitle"].toString(), request.newTrackTitle);
    EXPECT_EQ ((int) finalize["orderIndex"], 7);
    EXPECT_EQ (finalize["audioObjectKey"].toString(), audioKey);
    EXPECT_EQ (finalize["notes"].toString(), "louder vocal");
    EXPECT_TRUE ((bool) finalize["auto"]);
    EXPECT_EQ (attach["audioObjectKey"].toString(), audioKey);
    EXPECT_EQ (attach["stemObjectKey"].toString(), stemsKey);
    // The attach size must match the stems presign's size, and both must match the bytes of the
    // stems PUT further down.
    EXPECT_EQ ((juce::int64) attach["fileSize"], (juce::int64) presigns.at (1)["fileSize"]);

    const auto puts = service.getRequests (storagePath);
    ASSERT_EQ (puts.size(), 2u);
    EXPECT_EQ (puts[0].method, "PUT");
    // The PUT must go to the presigned address exactly, keeping the escaped %2F of the signature,
    // and must send the required header.
    EXPECT_EQ (puts[0].path, juce::String (storagePath) + "?key=" + audioKey + "&sig=a%2Fb");
    EXPECT_EQ (puts[0].getHeader ("x-velmora-meta"), "take 1");
    EXPECT_EQ (bodyText (puts[0]), bounceText);
    EXPECT_EQ (puts[1].path, juce::String (storagePath) + "?key=" + stemsKey + "&sig=a%2Fb");
    EXPECT_EQ ((juce::int64) puts[1].body.getSize(), (juce::int64) attach["fileSize"]);
    // A zip archive starts with "PK", so this shows the stems PUT carried the built archive.
    EXPECT_TRUE (bodyText (puts[1]).startsWith ("PK"));

    EXPECT_EQ (finishedCalls, 1);
    // Version 4 and pending come from the fixture's normal finalize answer.
    EXPECT_EQ (uploader->getVersionNumber(), 4);
    EXPECT_TRUE (uploader->isPending());
    EXPECT_TRUE (uploader->isFinalized());
    EXPECT_TRUE (uploader->isAttached());
    EXPECT_EQ (uploader->getStemCount(), 1);
    EXPECT_TRUE (uploader->getError().isEmpty());

    // After success the bounce and take folder are gone, and only the take's two JSON files are
    // kept in one new reports folder whose name ends with the take's name.
    EXPECT_FALSE (bounce.exists());
    EXPECT_FALSE (takeFolder.exists());

    const auto reports = environment.folders.getReportsFolder().findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].getFileName().endsWith (" Stems 1a"));
    EXPECT_EQ (reports[0].getChildFile ("master.json").loadFileAsString(), R"({"capture":1})");
    EXPECT_EQ (reports[0].getChildFile ("Stem 0.json").loadFileAsString(), R"({"stem":0})");
    EXPECT_EQ (reports[0].getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (UploaderTest, VersionWithoutStemsEndsAfterFinalizeAndLeavesTheTakeAlone)
{
    // Runs once without a stems plan and once with a plan whose stem list is empty; both must stop
    // after finalize.
    for (const bool emptyPlan : { false, true })
    {
        SCOPED_TRACE (emptyPlan ? "plan without stems" : "no plan");
        // Clearing the requests keeps calledPaths limited to this pass.
        service.clearRequests();
        // The previous pass deleted the bounce, so it is written again.
        bounce.replaceWithText ("bounce");

        auto request = requestFor ("track-9", emptyPlan);

        if (emptyPlan)
            request.stems->stems.clear();

        uploader->start (request);
        runUntilSettled();

        ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();
        EXPECT_EQ (calledPaths(), (std::vector<juce::String> { presignPath, storagePath, finalizePath }));

        const auto finalize = payloadsOf (finalizePath).at (0);
        // A given track id makes finalize add a version, with the title taken from the target and
        // not from newTrackTitle.
        EXPECT_EQ (finalize["kind"].toString(), "addVersion");
        EXPECT_EQ (finalize["trackTitle"].toString(), "Anthem");
        EXPECT_EQ (finalize["trackID"].toString(), "track-9");
        EXPECT_EQ (uploader->getTrackId(), "track-9");

        EXPECT_FALSE (bounce.exists());
        // With no stems uploaded, the take folder is left alone and no reports folder is created.
        EXPECT_TRUE (stemFile.existsAsFile());
        EXPECT_FALSE (environment.folders.getReportsFolder().exists());
    }
}

TEST_F (UploaderTest, EachStartMakesNewKeysAndANewTrackIdentifier)
{
    // The first run fails at finalize, and the second start must still make a new key and a new
    // track id, not reuse the failed run's.
    answerCall (finalizePath, 0, jsonReply (500, R"({"error":{"message":"Busy."}})"));

    uploader->start (requestFor ({}, false));
    runUntilSettled();
    ASSERT_EQ (uploader->getState(), Uploader::failed);
    const auto firstTrackId = uploader->getTrackId();

    uploader->start (requestFor ({}, false));
    runUntilSettled();
    ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();

    const auto presigns = payloadsOf (presignPath);
    const auto finalizes = payloadsOf (finalizePath);
    ASSERT_EQ (presigns.size(), 2u);
    EXPECT_NE (presigns[0]["path"], presigns[1]["path"]);
    EXPECT_NE (firstTrackId, uploader->getTrackId());
    EXPECT_EQ (finalizes.at (1)["trackID"].toString(), uploader->getTrackId());
    EXPECT_EQ (finalizes.at (1)["audioObjectKey"], presigns[1]["path"]);
}

TEST_F (UploaderTest, FinalizeAnswerWithoutVersionOrPendingGivesZeroAndFalse)
{
    // Finalize answers success but omits versionNumber and pending.
    answerCall (finalizePath, 0, jsonReply (200, R"({"result":{}})"));

    uploader->start (requestFor ("track-9", false));
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done);
    EXPECT_EQ (uploader->getVersionNumber(), 0);
    EXPECT_FALSE (uploader->isPending());
    EXPECT_EQ (finishedCalls, 1);
}

TEST_F (UploaderTest, FinalizeAnswerWithAVersionNoIntHoldsGivesZero)
{
    // 1e300 is too large for an int, so the version is expected to read as 0.
    answerCall (finalizePath, 0, jsonReply (200, R"({"result":{"versionNumber":1e300,"pending":false}})"));

    uploader->start (requestFor ("track-9", false));
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done);
    EXPECT_EQ (uploader->getVersionNumber(), 0);
}

//==============================================================================
namespace
{
    // What the first presign after the retry asks for.
    enum class PresignAfterRetry
    {
        none,
        // The failed presign is sent again with the same path and without the reissue flag.
        sameKey,   // the failed presign again
        // The presign is sent with the same path and reissue set.
        reissue,   // a fresh address for the key whose PUT failed
        nextObject // the stems, after a bounce that was finalized
    };

    // One step to fail on the first run, together with what retry must send afterwards.
    struct ResumeCase
    {
        const char* name;
        const char* failingPath;
        int failingCall; // index among the calls to that path
        int status;
        // The code getCode reports: the status for a cloud-function failure, and 0 for a refused
        // PUT.
        int expectedCode;
        const char* expectedError;
        // Every path the retry calls, in order, after the requests of the first run were cleared.
        std::vector<juce::String> pathsAfterRetry;
        PresignAfterRetry presignAfterRetry;
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const ResumeCase& step, std::ostream* stream)
    {
        *stream << step.name;
    }

    class UploaderResumeTest : public UploaderTest, public testing::WithParamInterface<ResumeCase>
    {
    };
} // namespace

TEST_P (UploaderResumeTest, RetryContinuesWithTheFailedStepAndKeepsWhatSucceeded)
{
    const auto& step = GetParam();
    answerCall (step.failingPath, step.failingCall, jsonReply (step.status, R"({"error":{"message":"Server busy."}})"));

    uploader->start (requestFor ({}, true));
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::failed);
    EXPECT_EQ (uploader->getCode(), step.expectedCode);
    EXPECT_EQ (uploader->getError(), step.expectedError);
    EXPECT_TRUE (bounce.existsAsFile());
    EXPECT_TRUE (takeFolder.exists());

    const auto presignsBefore = payloadsOf (presignPath);
    // The first run's count already includes a finish if finalize succeeded before the failure.
    const auto finishedBefore = finishedCalls;
    service.clearRequests();

    uploader->retry();
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();
    EXPECT_EQ (uploader->getCode(), step.expectedCode); // kept until the next failure
    EXPECT_TRUE (uploader->getError().isEmpty());
    EXPECT_EQ (calledPaths(), step.pathsAfterRetry);
    // The retry adds one finished call only when it made the finalize itself.
    EXPECT_EQ (finishedCalls, finishedBefore + (payloadsOf (finalizePath).empty() ? 0 : 1));

    const auto presignsAfter = payloadsOf (presignPath);

    if (step.presignAfterRetry != PresignAfterRetry::none)
    {
        ASSERT_FALSE (presignsAfter.empty());
        // Only a reissue sets the flag. Every case except nextObject must presign the same path as
        // the last presign of the failed run.
        EXPECT_EQ ((bool) presignsAfter[0]["reissue"], step.presignAfterRetry == PresignAfterRetry::reissue);
        EXPECT_EQ (presignsAfter[0]["path"] == presignsBefore.back()["path"],
                   step.presignAfterRetry != PresignAfterRetry::nextObject);
    }

    for (const auto& payload : payloadsOf (finalizePath))
        EXPECT_EQ (payload["trackID"].toString(), uploader->getTrackId());
}

// For example, Finalize fails with 409, and the retry starts at finalize and then presigns the
// stems as a new object. StemsPut fails with 500, reports code 0 and reissues the stems key.
INSTANTIATE_TEST_SUITE_P (
    EachStep, UploaderResumeTest,
    testing::Values (ResumeCase { "BouncePresign",
                                  UploaderPaths::presign,
                                  0,
                                  500,
                                  500,
                                  "Server busy.",
                                  { UploaderPaths::presign, UploaderPaths::storage, UploaderPaths::finalize,
                                    UploaderPaths::presign, UploaderPaths::storage, UploaderPaths::attach },
                                  PresignAfterRetry::sameKey },
                     ResumeCase { "BouncePut",
                                  UploaderPaths::storage,
                                  0,
                                  403,
                                  0,
                                  "The upload was refused (403). Try again.",
                                  { UploaderPaths::presign, UploaderPaths::storage, UploaderPaths::finalize,
                                    UploaderPaths::presign, UploaderPaths::storage, UploaderPaths::attach },
                                  PresignAfterRetry::reissue },
                     ResumeCase { "Finalize",
                                  UploaderPaths::finalize,
                                  0,
                                  409,
                                  409,
                                  "Server busy.",
                                  { UploaderPaths::finalize, UploaderPaths::presign, UploaderPaths::storage,
                                    UploaderPaths::attach },
                                  PresignAfterRetry::nextObject },
                     ResumeCase { "StemsPresign",
                                  UploaderPaths::presign,
                                  1,
                                  502,
                                  502,
                                  "Server busy.",
                                  { UploaderPaths::presign, UploaderPaths::storage, UploaderPaths::attach },
                                  PresignAfterRetry::sameKey },
                     ResumeCase { "StemsPut",
                                  UploaderPaths::storage,
                                  1,
                                  500,
                                  0,
                                  "The upload was refused (500). Try again.",
                                  { UploaderPaths::presign, UploaderPaths::storage, UploaderPaths::attach },
                                  PresignAfterRetry::reissue },
                     ResumeCase { "Attach",
                                  UploaderPaths::attach,
                                  0,
                                  500,
                                  500,
                                  "Server busy.",
                                  { UploaderPaths::attach },
                                  PresignAfterRetry::none }),
    NamedAfterCase());

TEST_F (UploaderTest, FailedStemsArchiveIsBuiltAgainByTheRetryWithoutAnotherVersion)
{
    // Without the stem file the archive can't be built, and that happens only after the bounce has
    // been finalized.
    stemFile.deleteFile();

    uploader->start (requestFor ({}, true));
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::failed);
    // The archive failure is reported with code -1 and not an HTTP status.
    EXPECT_EQ (uploader->getCode(), -1);
    EXPECT_EQ (uploader->getError(), "The stems couldn't be prepared: No stem was recorded.");
    EXPECT_TRUE (uploader->isFinalized());
    EXPECT_TRUE (bounce.existsAsFile());

    StemTestFiles::writeStem (stemFile, { 2, 24 }, 4800);
    service.clearRequests();
    // After the stem is written again, the retry rebuilds the archive and skips presign, PUT and
    // finalize for the bounce, so onFinished stays at one call.
    uploader->retry();
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();
    EXPECT_EQ (calledPaths(), (std::vector<juce::String> { presignPath, storagePath, attachPath }));
    EXPECT_EQ (uploader->getStemCount(), 1);
    EXPECT_EQ (finishedCalls, 1);
}

TEST_F (UploaderTest, RetryDoesNothingUnlessTheUploadFailed)
{
    // From idle, retry neither changes state nor starts a run.
    uploader->retry();
    EXPECT_EQ (uploader->getState(), Uploader::idle);

    uploader->start (requestFor ("track-9", false));
    runUntilSettled();
    ASSERT_EQ (uploader->getState(), Uploader::done);

    service.clearRequests();
    uploader->retry();
    // Pumping the pool to idle gives any job that retry might have queued time to reach the
    // service before the empty check.
    runUntilPoolIsIdle();
    EXPECT_EQ (uploader->getState(), Uploader::done);
    EXPECT_TRUE (calledPaths().empty());
}

//==============================================================================
namespace
{
    struct BadStorageCase
    {
        const char* name;
        // What the storage does with the first PUT: its status together with how the connection
        // behaves.
        FakeVelmoraService::Reply reply;
        juce::String expectedError;
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const BadStorageCase& step, std::ostream* stream)
    {
        *stream << step.name;
    }

    class UploaderBadStorageTest : public UploaderTest, public testing::WithParamInterface<BadStorageCase>
    {
    protected:
        // A never-answered PUT gets the one-second first-PUT timeout, so the case fails quickly.
        // GetParam is already available in the constructor, so the uploader is replaced before the
        // test body runs.
        UploaderBadStorageTest()
        {
            if (GetParam().reply.behaviour == FakeVelmoraService::Behaviour::noAnswer)
                useShortFirstPutTimeout();
        }
    };
} // namespace

TEST_P (UploaderBadStorageTest, FailedPutKeepsTheBounceAndAsksForANewAddress)
{
    answerCall (storagePath, 0, GetParam().reply);

    uploader->start (requestFor ("track-9", false));
    runUntilSettled();

    // Any storage failure reports code 0, never finalizes and keeps the bounce.
    ASSERT_EQ (uploader->getState(), Uploader::failed);
    EXPECT_EQ (uploader->getCode(), 0);
    EXPECT_EQ (uploader->getError(), GetParam().expectedError);
    EXPECT_FALSE (uploader->isFinalized());
    EXPECT_TRUE (bounce.existsAsFile());
    EXPECT_EQ (service.getRequestCount (finalizePath), 0);

    // The retry asks again for the same path, with reissue set.
    uploader->retry();
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();
    const auto presigns = payloadsOf (presignPath);
    ASSERT_EQ (presigns.size(), 2u);
    EXPECT_TRUE ((bool) presigns[1]["reissue"]);
    EXPECT_EQ (presigns[1]["path"], presigns[0]["path"]);
}

namespace
{
    // Builds a storage answer with the given status, an error body and the chosen connection
    // behaviour.
    FakeVelmoraService::Reply
    storageReply (int status, FakeVelmoraService::Behaviour behaviour = FakeVelmoraService::Behaviour::answer)
    {
        auto reply = jsonReply (status, "<Error>refused</Error>");
        reply.behaviour = behaviour;
        return reply;
    }
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Answers, UploaderBadStorageTest,
    testing::Values (BadStorageCase { "Forbidden", storageReply (403), "The upload was refused (403). Try again." },
                     BadStorageCase { "ServerError", storageReply (500), "The upload was refused (500). Try again." },
                     BadStorageCase { "DroppedBeforeTheAnswer",
                                      storageReply (200, FakeVelmoraService::Behaviour::closeAtOnce),
                                      ServiceTest::hungUpStorageSentence() },
                     BadStorageCase { "DroppedMidBody",
                                      storageReply (200, FakeVelmoraService::Behaviour::closeMidRequestBody),
                                      ServiceTest::hungUpStorageSentence() },
                     BadStorageCase { "NeverAnswered", storageReply (200, FakeVelmoraService::Behaviour::noAnswer),
                                      "Can't reach Velmora's storage. Check your internet connection." }),
    NamedAfterCase());

TEST_F (UploaderTest, PresignAnswerWithoutAddressFailsToStartAndIsAskedAgain)
{
    // The presign answer has no uploadURL, so no PUT is attempted.
    answerCall (presignPath, 0, jsonReply (200, R"({"result":{"requiredHeaders":{}}})"));

    uploader->start (requestFor ("track-9", false));
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::failed);
    EXPECT_EQ (uploader->getCode(), 0);
    EXPECT_EQ (uploader->getError(), "The upload couldn't start.");
    EXPECT_EQ (service.getRequestCount (storagePath), 0);

    uploader->retry();
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();
    // Because no address was received, the retry presign is marked as a reissue.
    EXPECT_TRUE ((bool) payloadsOf (presignPath).at (1)["reissue"]);
}

TEST_F (UploaderTest, RequiredHeadersWithLineBreaksAreNotSent)
{
    // The presign lists a normal header, a value containing CR LF and a numeric value.
    answerCall (
        presignPath, 0,
        jsonReply (200,
                   R"({"result":{"uploadURL":")" + baseUrl + storagePath +
                       R"(?key=x","requiredHeaders":{"x-good":"yes","x-bad":"a\r\nx-injected: 1","x-number":5}}})"));

    uploader->start (requestFor ("track-9", false));
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();
    const auto put = service.getRequests (storagePath).at (0);
    // The number is sent as its text, "5". The value containing a line break is dropped entirely,
    // so neither it nor the text after the break shows up as a header.
    EXPECT_EQ (put.getHeader ("x-good"), "yes");
    EXPECT_EQ (put.getHeader ("x-number"), "5");
    EXPECT_FALSE (put.hasHeader ("x-bad"));
    EXPECT_FALSE (put.hasHeader ("x-injected"));
}

// The first run has stems, but starting a second run from onFinished must keep the first run from
// going on to its stems.
TEST_F (UploaderTest, RunStartedFromTheFinishedCallbackIsNotContinuedByTheOldOne)
{
    auto firstRequest = requestFor ("track-9", true);
    const auto secondRequest = requestFor ("track-10", false);

    uploader->onFinished = [this, secondRequest]
    {
        // Only the first finish starts the second run; the second finish just counts.
        if (++finishedCalls == 1)
            uploader->start (secondRequest);
    };

    uploader->start (firstRequest);
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();
    EXPECT_EQ (finishedCalls, 2);
    EXPECT_EQ (uploader->getTrackId(), "track-10");
    // No stems presign or attach appears, so the first run stopped at finalize, and the second run
    // made all the later calls.
    EXPECT_EQ (calledPaths(), (std::vector<juce::String> { presignPath, storagePath, finalizePath, presignPath,
                                                           storagePath, finalizePath }));
    EXPECT_EQ (payloadsOf (finalizePath).at (1)["trackID"].toString(), "track-10");
}

// The stem and archive both live outside the captures folder, and a successful run must leave that
// folder's files and create no reports.
TEST_F (UploaderTest, TakeFolderOutsideTheCapturesFolderIsNeverDeleted)
{
    const auto elsewhere = environment.temporaryFolder.getChildFile ("Elsewhere");
    elsewhere.createDirectory();
    takeFolder.getChildFile ("Slot 0.wav").copyFileTo (elsewhere.getChildFile ("Slot 0.wav"));
    elsewhere.getChildFile ("notes.json").replaceWithText ("{}");

    auto request = requestFor ("track-9", true);
    request.stems->stems[0].wavFile = elsewhere.getChildFile ("Slot 0.wav");
    request.stems->zipFile = elsewhere.getChildFile ("Anthem stems.zip");

    uploader->start (request);
    runUntilSettled();

    ASSERT_EQ (uploader->getState(), Uploader::done) << uploader->getError();
    EXPECT_TRUE (elsewhere.getChildFile ("notes.json").existsAsFile());
    EXPECT_TRUE (elsewhere.getChildFile ("Slot 0.wav").existsAsFile());
    EXPECT_FALSE (environment.folders.getReportsFolder().exists());
}
