#pragma once

#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/support/TestEnvironment.h"

/** A Mixvane processor in an isolated world: private folders, a fake clock, a credential store in
    memory, and service addresses on a closed loopback port, so nothing can reach a real service.
*/
struct ProcessorRig
{
    static ServiceSettings unreachableService()
    {
        return ServiceSettings::create ("velmora-test", "http://127.0.0.1:9/",
                                        "TestKey0123456789abcdefghijklmnopqrstuv",
                                        "http://127.0.0.1:9/v1/accounts:signInWithCustomToken",
                                        "http://127.0.0.1:9/v1/token", "https://velmora.test/plugin/download/windows");
    }

    TestEnvironment environment;
    MemoryCredentialStore credentials;
    ServiceSettings settings = unreachableService();
    AudioPluginAudioProcessor processor { environment, settings, credentials };
};
