#pragma once

#include "platform/Environment.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TemporaryFolder.h"

/** Folders that all lie inside one temporary folder, so no test touches the real home folder. */
class TestFolders final : public Folders
{
public:
    explicit TestFolders (const juce::File& rootToUse)
        : root (rootToUse)
    {
    }

    juce::File getLocalApplicationDataFolder() const override { return root.getChildFile ("data"); }
    juce::File getLinkFolder() const override { return root.getChildFile ("link"); }
    juce::File getDocumentsFolder() const override { return root.getChildFile ("documents"); }

private:
    juce::File root;
};

/** A host with a fixed executable path and process id. */
class FakeHostIdentity final : public HostIdentity
{
public:
    juce::String getHostExecutablePath() const override { return executablePath; }
    juce::uint32 getProcessId() const override { return processId; }

    juce::String executablePath { "/opt/Test DAW/bin/TestDAW.bin" };
    juce::uint32 processId { 4242 };
};

/** A complete, isolated environment for one test: fake clock, private folders, fake host. */
class TestEnvironment
{
public:
    TestEnvironment() = default;

    TemporaryFolder temporaryFolder;
    FakeClock clock;
    TestFolders folders { temporaryFolder.getFolder() };
    FakeHostIdentity host;
    Environment environment { clock, folders, host };

    operator const Environment&() const noexcept { return environment; }

private:
    JUCE_DECLARE_NON_COPYABLE (TestEnvironment)
};
