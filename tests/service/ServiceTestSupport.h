#pragma once

#include "mixvane/service/ServiceSettings.h"
#include "tests/support/FakeVelmoraService.h"

#include <gtest/gtest.h>

namespace ServiceTest
{
    /** Service settings with every address on the fake service. The time-out is generous, so that a busy
        machine never turns a slow answer into a failure; a test of a time-out sets a short one itself.
    */
    inline ServiceSettings settingsFor (const FakeVelmoraService& service)
    {
        const auto base = service.getBaseUrl();
        auto settings =
            ServiceSettings::create ("velmora-test", base + "/functions/", "TestKey0123456789abcdefghijklmnopqrstuv",
                                     base + "/v1/accounts:signInWithCustomToken", base + "/v1/token",
                                     "https://velmora.test/plugin/download/windows");
        settings.connectionTimeoutMilliseconds = 60000;
        return settings;
    }

    /** Compares two tokens without printing either, so no token reaches a failure message. */
    inline testing::AssertionResult sameToken (const juce::String& actual, const juce::String& expected)
    {
        if (actual == expected)
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << "the token differs from the expected one";
    }

    /** What the user reads when the storage hangs up without answering. libcurl reports the broken
        connection; WinHTTP reports an answer it could not read (12152), which is not a network failure.
    */
    inline juce::String hungUpStorageSentence()
    {
#if JUCE_WINDOWS
        return "The upload stopped (error 12152). Try again.";
#else
        return "Can't reach Velmora's storage. Check your internet connection.";
#endif
    }

    inline FakeVelmoraService::Reply jsonReply (int status, const juce::String& body)
    {
        FakeVelmoraService::Reply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }

    inline FakeVelmoraService::Reply behaviourReply (FakeVelmoraService::Behaviour behaviour)
    {
        FakeVelmoraService::Reply reply;
        reply.behaviour = behaviour;
        reply.body = R"({"result":{"ok":true}})";
        return reply;
    }

    /** The JSON text of a value, for comparing parsed values in assertions. */
    inline std::string jsonText (const juce::var& value)
    {
        return juce::JSON::toString (value, true).toStdString();
    }
} // namespace ServiceTest
