/*
 * Windows checks for two things. The link folder must sit directly in the folder that GetTempPathW
 * reports. The host identity must give this test program's full, backslash-separated executable
 * path and the current process id.
 */
#include "platform/SystemFolders.h"
#include "platform/SystemHostIdentity.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST (SystemFoldersWindows, LinkFolderLiesInTheUsersTemporaryFolder)
{
    // A buffer of 2048 wide characters; GetTempPathW returns 0 on failure, which stops the test.
    WCHAR temporary[2048] {};
    ASSERT_NE (GetTempPathW (2048, temporary), 0u);

    const auto linkFolder = SystemFolders().getLinkFolder();

    EXPECT_EQ (linkFolder.getFileName(), "Velmora Link");
    EXPECT_EQ (linkFolder.getParentDirectory(), juce::File (juce::String (temporary)));
}

// The host description takes the name after the last backslash, so the path must be the Windows one.
TEST (SystemHostIdentityWindows, NamesThisProgramsExecutableAndProcess)
{
    const SystemHostIdentity host;
    const auto path = host.getHostExecutablePath();

    // Compared as juce::File so that differences in how the two paths are written do not matter.
    EXPECT_EQ (juce::File (path), juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    EXPECT_TRUE (path.containsChar ('\\'));
    EXPECT_TRUE (path.endsWithIgnoreCase (".exe"));
    // The id is cast to juce::uint32 to compare with what the host identity returns.
    EXPECT_EQ (host.getProcessId(), (juce::uint32) GetCurrentProcessId());
}
