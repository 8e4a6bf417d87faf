#pragma once

#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/service/SessionStore.h"
#include "mixvane/ui/AudioPluginAudioProcessorEditor.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestEnvironment.h"

#include <memory>

/** A Mixvane processor whose service is a fake one on 127.0.0.1, a credential store in memory, and the
    editor it opens. Answers are what a signed-in "pro" account with one project would get.
*/
struct EditorRig
{
    static constexpr const char* accountAnswer = R"({"result":{"tier":"pro","bytesUsed":2500000000,"storageLimit":10000000000,"unlimited":false}})";
    static constexpr const char* upToDateAnswer = R"({"result":{"latestVersion":"1.0.0","minSupportedVersion":"1.0.0","notes":""}})";
    static constexpr const char* tracksAnswer = R"({"result":{"project":{"projectName":"Night Drive","artistName":"The Lanterns",)"
                                                R"("projectId":"p1","artistId":"a1","cover":""},"role":"Member","tracks":[)"
                                                R"({"title":"Intro","versionCount":2,"trackId":"t1"},{"title":"Harbour Lights","versionCount":7,"trackId":"t2"}]}})";

    EditorRig()
    {
        service.setDefaultReply ("/functions/pluginAccount", ServiceTest::jsonReply (200, accountAnswer));
        service.setDefaultReply ("/functions/pluginUpdateInfo", ServiceTest::jsonReply (200, upToDateAnswer));
        service.setDefaultReply ("/functions/pluginListTracks", ServiceTest::jsonReply (200, tracksAnswer));
        service.setDefaultReply ("/pictures/avatar.png", pictureReply());
        service.setDefaultReply ("/v1/token", ServiceTest::jsonReply (200, R"({"id_token":"id-token","refresh_token":"refresh-token","expires_in":"3600"})"));
    }

    ~EditorRig()
    {
        editor.reset();
        MessagePump::run (10);
    }

    /** A signed-in session whose id token is fresh, so that calls go out without a refresh. */
    AccountSession signedInSession() const
    {
        AccountSession session;
        session.uid = "u1";
        session.userName = "Ada Lovelace";
        session.idToken = "id-token";
        session.refreshToken = "refresh-token";
        session.idTokenExpiry = environment.clock.currentTimeMillis() + 3600000;
        return session;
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

    /** Waits until the service has answered the call and the answer has reached the message thread. */
    bool waitForAnswer (const juce::String& function, int count = 1)
    {
        if (! service.waitForRequestCount ("/functions/" + function, count, 10000))
            return false;

        MessagePump::run (50);
        return true;
    }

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
};
