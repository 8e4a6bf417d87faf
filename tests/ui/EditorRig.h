#pragma once

#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/service/SessionStore.h"
#include "mixvane/ui/AudioPluginAudioProcessorEditor.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeVelmoraAccount.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/MessagePump.h"
#include "tests/support/SignedInSession.h"
#include "tests/support/TestEnvironment.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>

/** A Mixvane processor whose service is a fake one on 127.0.0.1, a credential store in memory, and the
    editor it opens. Answers are what a signed-in "pro" account with one project would get.
*/
struct EditorRig
{
    static juce::String accountAnswer (const char* tier, juce::int64 used, juce::int64 limit, bool unlimited = false)
    {
        return juce::String (R"({"result":{"tier":")") + tier + R"(","bytesUsed":)" + juce::String (used) +
               R"(,"storageLimit":)" + juce::String (limit) + R"(,"unlimited":)" + (unlimited ? "true" : "false") +
               "}}";
    }

    static juce::String updateAnswer (const char* minimum, const char* latest)
    {
        return juce::String (R"({"result":{"latestVersion":")") + latest + R"(","minSupportedVersion":")" + minimum +
               R"(","notes":""}})";
    }

    static juce::String tracksAnswer (const char* role, const juce::String& tracks, const char* projectId = "p1")
    {
        return juce::String (R"({"result":{"project":{"projectName":"Night Drive","artistName":"The Lanterns",)") +
               R"("projectId":")" + projectId + R"(","artistId":"a1","cover":""},"role":")" + role + R"(","tracks":[)" +
               tracks + "]}}";
    }

    static inline const juce::String twoTracks = R"({"title":"Intro","versionCount":2,"trackId":"t1"},)"
                                                 R"({"title":"Harbour Lights","versionCount":7,"trackId":"t2"})";

    /** Answers that the test holds need a client that waits longer for them than the usual second. */
    explicit EditorRig (int connectionTimeoutMilliseconds = 1000)
        : settings (
              [this, connectionTimeoutMilliseconds]
              {
                  auto withTimeout = ServiceTest::settingsFor (service);
                  withTimeout.connectionTimeoutMilliseconds = connectionTimeoutMilliseconds;
                  return withTimeout;
              }())
    {
        answer ("pluginAccount", accountAnswer ("pro", 2500000000, 10000000000));
        answer ("pluginUpdateInfo", updateAnswer ("1.0.0", "1.0.0"));
        answer ("pluginListTracks", tracksAnswer ("Member", twoTracks));
        service.setDefaultReply ("/pictures/avatar.png", pictureReply());
        service.setDefaultReply (
            "/v1/token", ServiceTest::jsonReply (200, R"({"id_token":"id-token",)"
                                                      R"("refresh_token":"refresh-token","expires_in":"3600"})"));
    }

    /** Every later call of the cloud function gets this answer. */
    void answer (const juce::String& function, const juce::String& body, int status = 200, int delayMilliseconds = 0)
    {
        auto reply = ServiceTest::jsonReply (status, body);
        reply.delayMilliseconds = delayMilliseconds;
        service.setDefaultReply ("/functions/" + function, reply);
    }

    /** The one hold of the answers to the path that the rig holds (holdNext, hold); made when first asked for. */
    std::shared_ptr<FakeVelmoraService::Hold> holdOf (const juce::String& path)
    {
        auto& hold = holds[path];

        if (hold == nullptr)
            hold = std::make_shared<FakeVelmoraService::Hold>();

        return hold;
    }

    /** The next call of the cloud function gets this answer once the test lets it go (release). */
    void holdNext (const juce::String& function, const juce::String& body, int status = 200)
    {
        auto reply = ServiceTest::jsonReply (status, body);
        reply.hold = holdOf ("/functions/" + function);
        service.script ("/functions/" + function, reply);
    }

    /** Every later call of the cloud function gets this answer once the test releases the returned hold. */
    std::shared_ptr<FakeVelmoraService::Hold> hold (const juce::String& function, const juce::String& body,
                                                    int status = 200)
    {
        auto reply = ServiceTest::jsonReply (status, body);
        reply.hold = holdOf ("/functions/" + function);
        service.setDefaultReply ("/functions/" + function, reply);
        return reply.hold;
    }

    /** Waits until that many answers to the path are held. */
    bool waitForHeld (const juce::String& path, int count = 1) { return holdOf (path)->waitForHeld (count, 10000); }

    /** Lets the oldest held answer to the path go, once there is one, and returns once its callback has run
        on the message thread (when the only jobs left on the pool are those whose answers are still held).
    */
    bool release (const juce::String& path)
    {
        if (! waitForHeld (path))
            return false;

        holdOf (path)->releaseNext();
        return MessagePump::runUntil ([&] { return processor.pool.getNumJobs() <= service.getHeldCount(); }, 10000) &&
               MessagePump::runPending();
    }

    ~EditorRig()
    {
        for (auto& [path, hold] : holds)
            hold->release();

        editor.reset();
        MessagePump::run (10);
    }

    /** Arms the processor's engine, prepared at 48 kHz, and records a take of a sine at the level in blocks
        of 10 ms, ended by one block with the transport stopped; true once the capture has finished.
    */
    bool recordTake (int playingBlocks, float level, double radiansPerFrame)
    {
        auto& engine = processor.engine;
        engine.arm();
        juce::AudioBuffer<float> buffer (2, 480);

        for (int block = 0; block <= playingBlocks; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int frame = 0; frame < 480; ++frame)
                    buffer.setSample (channel, frame,
                                      level * (float) std::sin ((block * 480 + frame) * radiansPerFrame));

            environment.clock.advance (10.0);
            engine.process (buffer, block < playingBlocks, false, -1.0, std::numeric_limits<juce::int64>::min(),
                            std::numeric_limits<double>::quiet_NaN(), 0.0);
        }

        return MessagePump::runUntil ([&] { return engine.getState() == CaptureEngine::finished; });
    }

    /** A signed-in session whose id token is fresh, so that calls go out without a refresh. */
    AccountSession signedInSession() const
    {
        return SignedInSession ("u1", "Ada Lovelace")
            .withIdTokenUntil (environment.clock.currentTimeMillis() + SignedInSession::anHour);
    }

    void signIn() { processor.session = signedInSession(); }

    static TrackTarget linkedTarget()
    {
        return { "a1", "p1", "t2", "The Lanterns", "Night Drive", "Harbour Lights", "" };
    }

    AudioPluginAudioProcessorEditor& open()
    {
        editor = std::make_unique<AudioPluginAudioProcessorEditor> (processor);
        return *editor;
    }

    /** The phone claims the code that the open editor's sign-in page shows, for "Grace Hopper"; true once
        the page asks the user to confirm that account.
    */
    bool claimShownCode (FakeVelmoraAccount& account, int timeoutMilliseconds = answerTimeoutMilliseconds)
    {
        auto& login = editor->getLoginView();

        if (! MessagePump::runUntil ([&] { return login.getState() == LoginView::codeShown; }, timeoutMilliseconds))
            return false;

        account.claimNewestLink ("Grace Hopper");
        login.timerCallback();
        login.timerCallback();
        return MessagePump::runUntil ([&] { return login.getState() == LoginView::confirmAccount; },
                                      timeoutMilliseconds);
    }

    /** Waits until the service has been called, and the answers of every call but the held ones (of the
        calls that those answers made too) have reached the message thread.
    */
    bool waitForAnswer (const juce::String& function, int count = 1, int heldCalls = 0)
    {
        return service.waitForRequestCount ("/functions/" + function, count, answerTimeoutMilliseconds) &&
               settle (heldCalls);
    }

    /** Waits until no call but the held ones is on its way, and every answer has reached the message thread. */
    bool settle (int heldCalls = 0)
    {
        const auto idle = [this, heldCalls] { return processor.pool.getNumJobs() <= heldCalls; };

        // A call's job posts its answer before it ends; an answer may start another call.
        do
        {
            if (! MessagePump::runUntil (idle, answerTimeoutMilliseconds) || ! MessagePump::runPending())
                return false;
        } while (! idle());

        return true;
    }

    static constexpr int answerTimeoutMilliseconds = 60000;

    static FakeVelmoraService::Reply pictureReply()
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        return FakeVelmoraService::Reply::picture (image);
    }

    FakeVelmoraService service;
    TestEnvironment environment;
    MemoryCredentialStore credentials;
    ServiceSettings settings = ServiceTest::settingsFor (service);
    AudioPluginAudioProcessor processor { environment, settings, credentials };
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    std::map<juce::String, std::shared_ptr<FakeVelmoraService::Hold>> holds; // by path
};
