#include "mixvane/service/SessionStore.h"
#include "tests/support/SignedInSession.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    // The programs that GLib's autolaunch of a session bus starts, and the keyring that the bus would start.
    const juce::StringArray busPrograms { "dbus-launch", "dbus-daemon", "gnome-keyring-daemon" };

    // A child's body, a host without a session bus. Arguments: a folder of stand-ins for the bus programs, and
    // an empty folder to be the runtime folder. It saves a session, then reports by its exit code whether the
    // session was kept for this process only.
    int useTheStoreWithoutABus (const juce::StringArray& arguments)
    {
        unsetenv ("DBUS_SESSION_BUS_ADDRESS");
        setenv ("XDG_RUNTIME_DIR", arguments[1].toRawUTF8(), 1);
        setenv ("PATH", (arguments[0] + ":" + juce::String (std::getenv ("PATH"))).toRawUTF8(), 1);

        // A host with a window has a display, which is what lets GLib autolaunch a bus.
        setenv ("DISPLAY", ":0", 0);

        auto& credentials = CredentialStore::system();
        SessionStore store (credentials, "velmora-test-without-bus");

        store.saveSession (SignedInSession ("uid-1", "Ann", "refresh-1").stored());

        const auto loaded = store.loadSession();

        if (credentials.isPersistent() || ! loaded.has_value() || loaded->refreshToken != "refresh-1")
            return 1;

        store.clearSession();
        return store.loadSession().has_value() ? 1 : 0;
    }

    const bool registered = TestChildProcess::add ("credential store without a session bus", useTheStoreWithoutABus);
} // namespace

TEST (SessionStoreWithoutSessionBus, StartsNoProcessAndKeepsTheSessionForThisProcessOnly)
{
    ASSERT_TRUE (registered);
    TemporaryFolder folder;
    const auto programs = folder.getChildFile ("bin");
    const auto runtime = folder.getChildFile ("runtime");
    const auto started = folder.getChildFile ("started");
    ASSERT_TRUE (programs.createDirectory());
    ASSERT_TRUE (runtime.createDirectory());

    // Stand-ins found first on the path: each one that runs leaves its name behind and fails.
    for (const auto& name : busPrograms)
    {
        const auto program = programs.getChildFile (name);
        ASSERT_TRUE (
            program.replaceWithText ("#!/bin/sh\necho " + name + " >> '" + started.getFullPathName() + "'\nexit 1\n"));
        ASSERT_TRUE (program.setExecutePermission (true));
    }

    const auto child = TestChildProcess::start ("credential store without a session bus",
                                                { programs.getFullPathName(), runtime.getFullPathName() });
    ASSERT_NE (child, nullptr);
    const auto finished = child->waitForProcessToFinish (TestChildProcess::waitMilliseconds);

    if (! finished)
        child->kill();

    EXPECT_FALSE (started.exists()) << started.loadFileAsString();
    ASSERT_TRUE (finished);
    EXPECT_EQ (child->getExitCode(), 0u);
}
