#pragma once

#include "mixvane/service/PresignedPut.h"
#include "mixvane/service/Uploader.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/stems/StemTestFiles.h"
#include "tests/support/JsonKeys.h"
#include "tests/support/MessagePump.h"
#include "tests/support/SignedInSession.h"
#include "tests/support/TestEnvironment.h"

#include <atomic>

using namespace ServiceTest;

/** The fake service's paths that the uploader calls. */
namespace UploaderPaths
{
    inline constexpr const char* presign = "/functions/pluginPresignUpload";
    inline constexpr const char* finalize = "/functions/pluginFinalizeUpload";
    inline constexpr const char* attach = "/functions/pluginAttachStems";
    inline constexpr const char* discard = "/functions/pluginDiscardUpload";
    inline constexpr const char* storage = "/storage"; // every presigned address points here
} // namespace UploaderPaths

/** An uploader signed in to the fake service, whose presign answers point at the fake storage, with a
    bounce and a take folder of one recorded stem in the test's captures folder.
*/
class UploaderTest : public testing::Test
{
protected:
    static constexpr const char* presignPath = UploaderPaths::presign;
    static constexpr const char* finalizePath = UploaderPaths::finalize;
    static constexpr const char* attachPath = UploaderPaths::attach;
    static constexpr const char* discardPath = UploaderPaths::discard;
    static constexpr const char* storagePath = UploaderPaths::storage;

    UploaderTest()
    {
        session = SignedInSession ("uid-1").withIdTokenUntil (environment.clock.currentTimeMillis() +
                                                              SignedInSession::anHour);

        for (const auto* path : { presignPath, storagePath, finalizePath, attachPath, discardPath })
            service.setHandler (path, [this, path] (const FakeVelmoraService::Request& request)
                                { return normalReply (path, request); });

        takeFolder.createDirectory();
        bounce.replaceWithText (juce::String::repeatedString ("RIFF-bounce-", 500));
        StemTestFiles::writeStem (stemFile, { 2, 24 }, 4800);
        takeFolder.getChildFile ("master.json").replaceWithText (R"({"capture":1})");
        takeFolder.getChildFile ("Stem 0.json").replaceWithText (R"({"stem":0})");

        uploader->onFinished = [this] { ++finishedCalls; };
    }

    ~UploaderTest() override
    {
        uploader.reset();
        pool.removeAllJobs (true, 10000);
    }

    Uploader::Request requestFor (const juce::String& trackId, bool withStems) const
    {
        Uploader::Request request;
        request.file = bounce;
        request.target = { "artist-1", "project-1", trackId, "Ann", "Songs", "Anthem", {} };
        request.newTrackTitle = "Night Drive";
        request.orderIndex = 7;
        request.notes = "louder vocal";
        request.automatic = true;

        if (withStems)
        {
            StemUploadPlan plan;
            plan.stems.push_back ({ stemFile, "Drums", std::numeric_limits<juce::int64>::min(), {} });
            plan.samples = 4800;
            plan.zipName = "Anthem stems";
            plan.zipFile = takeFolder.getChildFile ("Anthem stems.zip");
            request.stems = plan;
        }

        return request;
    }

    /** What the fake service answers when the test asks for nothing else. Runs on the service's threads. */
    FakeVelmoraService::Reply normalReply (const juce::String& path, const FakeVelmoraService::Request& request) const
    {
        if (path == presignPath)
        {
            const auto key = request.getBodyJson()["data"]["path"].toString();
            return jsonReply (200, R"({"result":{"uploadURL":")" + baseUrl + storagePath + "?key=" + key +
                                       R"(&sig=a%2Fb","requiredHeaders":{"x-velmora-meta":"take 1"}}})");
        }

        if (path == finalizePath)
            return jsonReply (200, R"({"result":{"versionNumber":4,"pending":true}})");

        return jsonReply (200, path == storagePath ? juce::String() : juce::String (R"({"result":{}})"));
    }

    /** Gives the call with this index (from 0) to the path its own reply; every other call the normal one. */
    void answerCall (const juce::String& path, int callIndex, FakeVelmoraService::Reply reply)
    {
        auto calls = std::make_shared<std::atomic<int>> (0);
        service.setHandler (path, [this, path, calls, callIndex, reply] (const FakeVelmoraService::Request& request)
                            { return (*calls)++ == callIndex ? reply : normalReply (path, request); });
    }

    /** Pumps messages until the uploader leaves its busy states. */
    void runUntilSettled()
    {
        EXPECT_TRUE (MessagePump::runUntil ([this] { return ! uploader->isBusy(); }));
    }

    void runUntilState (Uploader::State state)
    {
        EXPECT_TRUE (MessagePump::runUntil ([this, state] { return uploader->getState() == state; }));
    }

    /** Waits until no job is left on the pool and every answer has reached the message thread. */
    void runUntilPoolIsIdle()
    {
        const auto idle = [this] { return pool.getNumJobs() == 0; };

        // A job posts its result before it ends; a result may start another job.
        do
        {
            if (! MessagePump::runUntil (idle) || ! MessagePump::runPending())
            {
                ADD_FAILURE() << "the pool never became idle";
                return;
            }
        } while (! idle());
    }

    /** The paths of every request the service saw, in order; PUTs as the storage path. */
    std::vector<juce::String> calledPaths() const
    {
        std::vector<juce::String> paths;

        for (const auto& request : service.getRequests())
            if (request.getPathWithoutQuery() != "/v1/token")
                paths.push_back (request.getPathWithoutQuery());

        return paths;
    }

    /** The payloads of every call to one cloud function, in order. */
    std::vector<juce::var> payloadsOf (const juce::String& path) const
    {
        std::vector<juce::var> payloads;

        for (const auto& request : service.getRequests (path))
            payloads.push_back (request.getBodyJson()["data"]);

        return payloads;
    }

    juce::StringArray discardedKeys() const
    {
        juce::StringArray keys;

        for (const auto& payload : payloadsOf (discardPath))
            keys.add (payload["path"].toString());

        return keys;
    }

    /** Waits for the discards that late answers send, and for everything else on the pool. */
    void runUntilDiscards (int count)
    {
        EXPECT_TRUE (MessagePump::runUntil ([this, count] { return service.getRequestCount (discardPath) >= count; }));
        runUntilPoolIsIdle();
    }

    /** A reply that waits until the test releases its hold. */
    static FakeVelmoraService::Reply heldReply (int status, const juce::String& body)
    {
        auto reply = jsonReply (status, body);
        reply.hold = std::make_shared<FakeVelmoraService::Hold>();
        return reply;
    }

    /** For a storage that never answers the first PUT: that PUT gives up a second after its body went
        out; a later one waits for its answer as long as the product does, however busy the machine.
    */
    void useShortFirstPutTimeout()
    {
        uploader = std::make_unique<Uploader> (client, pool, environment.environment, shortFirstPutTimeout());
        uploader->onFinished = [this] { ++finishedCalls; };
    }

    static Uploader::PutFunction shortFirstPutTimeout()
    {
        return [puts = std::make_shared<std::atomic<int>> (0)] (const juce::String& url, const juce::String& headers,
                                                                const juce::File& file,
                                                                std::function<bool (double)> progress)
        {
            PresignedPut::Settings putSettings;

            if (puts->fetch_add (1) == 0)
                putSettings.timeouts.receiveMilliseconds = 1000;

            return PresignedPut::put (url, headers, file, progress, putSettings);
        };
    }

    TestEnvironment environment;
    FakeVelmoraService service;
    const juce::String baseUrl = service.getBaseUrl();
    ServiceSettings settings = settingsFor (service);
    MemoryCredentialStore credentials;
    SessionStore sessionStore { credentials, settings.cloudProjectId };
    AccountSession session;
    NetworkPool pool;
    VelmoraClient client { session, pool, settings, sessionStore, environment.clock };
    std::unique_ptr<Uploader> uploader = std::make_unique<Uploader> (client, pool, environment.environment);
    int finishedCalls = 0;

    const juce::File captures = environment.folders.getCapturesFolder();
    const juce::File bounce = captures.getChildFile ("Capture 1a.wav");
    const juce::File takeFolder = captures.getChildFile ("Stems 1a");
    const juce::File stemFile = takeFolder.getChildFile ("Slot 0.wav");
};
