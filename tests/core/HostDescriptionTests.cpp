/*
 * Checks that executableName keeps only a path's file name without its last extension, and that
 * describe ends with that name in parentheses followed by the format.
 */
#include "mixvane/core/HostDescription.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (HostDescription, ExecutableNameDropsFolderAndExtension)
{
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        { "C:\\Program Files\\Steinberg\\Cubase 12\\Cubase12.exe", "Cubase12" },
        { "/usr/bin/reaper", "reaper" },
        { "/opt/Bitwig Studio/bitwig-studio.bin", "bitwig-studio" },
        { "/opt/daw/.hidden", ".hidden" },
        { "/opt/daw/archive.tar.gz", "archive.tar" },
        { "/opt/daw.d/host", "host" },
        { "", "" },
    };

    // Only the last extension goes (archive.tar.gz gives archive.tar), a name that starts with a
    // dot keeps it, and a dot in a folder name does not count.
    for (const auto& testCase : cases)
        EXPECT_EQ (HostDescription::executableName (testCase.path), testCase.name) << testCase.path;
}

TEST (HostDescription, NamesHostExecutableAndFormat)
{
    FakeHostIdentity host;
    host.executablePath = "/opt/Test DAW/bin/TestDAW.bin";

    const auto description = HostDescription::describe (host, juce::AudioProcessor::wrapperType_VST3);

    EXPECT_TRUE (description.endsWith (" (TestDAW) VST3")) << description;
}
