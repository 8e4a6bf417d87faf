/*
 * Tests how SystemFolders derives its folders from environment variables. Data folders come from
 * XDG_DATA_HOME, or from HOME plus .local/share. The link folder comes from XDG_RUNTIME_DIR, or
 * gets a user-id suffix when that is unset. Another test runs Folders::createFolder from several
 * threads at once. ScopedEnvironmentVariable restores each variable when it is destroyed, so
 * nested scopes undo their changes in reverse order.
 */
#include "platform/SystemFolders.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
    // Sets an environment variable for one test and puts the old value back afterwards.
    class ScopedEnvironmentVariable
    {
    public:
        ScopedEnvironmentVariable (const char* nameToUse, const char* value)
            : name (nameToUse)
        {
            // The old value is copied into a std::string before setenv runs, because the pointer
            // getenv gives may not survive a later change to the environment.
            if (const auto* old = std::getenv (name))
                previous = std::string (old);

            // Passing nullptr removes the variable, so a test can check the case where it is not
            // set at all.
            if (value != nullptr)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        ~ScopedEnvironmentVariable()
        {
            // Restores the earlier value, or removes the variable if it did not exist before.
            if (previous)
                setenv (name, previous->c_str(), 1);
            else
                unsetenv (name);
        }

    private:
        // The pointer is kept, not copied, so the name must outlive the object; every caller here
        // passes a string literal.
        const char* name;
        std::optional<std::string> previous;
    };
} // namespace

TEST (SystemFolders, DataFolderFollowsTheXdgRules)
{
    const SystemFolders folders;

    {
        const ScopedEnvironmentVariable dataHome ("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ (folders.getCapturesFolder().getFullPathName(), "/srv/data/Velmora Mixvane/Captures");
    }
    {
        // A relative XDG_DATA_HOME is not used: the folder falls back to HOME with .local/share
        // appended.
        const ScopedEnvironmentVariable dataHome ("XDG_DATA_HOME", "relative/data");
        const ScopedEnvironmentVariable home ("HOME", "/home/tester");
        EXPECT_EQ (folders.getProductDataFolder().getFullPathName(), "/home/tester/.local/share/Velmora Mixvane");
    }
    {
        // With neither variable set, every getter gives a default juce::File, an empty path,
        // instead of some made-up location.
        const ScopedEnvironmentVariable dataHome ("XDG_DATA_HOME", nullptr);
        const ScopedEnvironmentVariable home ("HOME", nullptr);
        EXPECT_EQ (folders.getCapturesFolder(), juce::File());
        EXPECT_EQ (folders.getReportsFolder(), juce::File());
    }
}

TEST (SystemFolders, LinkFolderIsPrivateToTheUser)
{
    const SystemFolders folders;

    {
        const ScopedEnvironmentVariable runtime ("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ (folders.getLinkFolder().getFullPathName(), "/run/user/1000/Velmora Link");
    }
    {
        // Without a runtime folder, the name ends in a dash and the numeric user id, so each user
        // gets a folder of their own.
        const ScopedEnvironmentVariable runtime ("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ (folders.getLinkFolder().getFileName(), "Velmora Link-" + juce::String ((int) getuid()));
    }
}

TEST (Folders, ManyThreadsCreatingTheSameNestedFolderAllSucceed)
{
    // Plug-in instances create one take folder from several writer threads at once.
    const TemporaryFolder root;

    // Each round uses a fresh two-level path, so the eight threads race both on the parent folder
    // and on the child.
    for (int round = 0; round < 50; ++round)
    {
        const auto folder = root.getChildFile ("Captures " + juce::String (round) + "/Stems " + juce::String (round));
        std::atomic<int> failures { 0 };
        std::vector<std::thread> threads;

        for (int index = 0; index < 8; ++index)
            threads.emplace_back (
                [&]
                {
                    // A thread that finds the folder already made by another thread must still
                    // report success; any false counts as a failure.
                    if (! Folders::createFolder (folder))
                        ++failures;
                });

        for (auto& thread : threads)
            thread.join();

        ASSERT_EQ (failures.load(), 0) << "round " << round;
    }
}
