#include "platform/SharedFileMapping.h"
#include "shared/link/LanecastLink.h"
#include "shared/link/LanecastLinkShared.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // A child's body: a host process whose plug-ins hold the link. Arguments: the environment's root folder,
    // the process id to name the file after, and the file it creates once it holds the link. It holds the
    // link until it is killed, or until a file "let go" appears beside that file.
    int holdTheLink (const juce::StringArray& arguments)
    {
        FakeClock clock;
        TestFolders folders { juce::File (arguments[0]) };
        FakeHostIdentity host;
        host.processId = (juce::uint32) arguments[1].getIntValue();
        const Environment environment { clock, folders, host };

        const auto link = LanecastLink::Shared::get (environment);
        const juce::File holding (arguments[2]);

        if (link->getView() == nullptr || ! holding.create().wasOk())
            return 1;

        return TestChildProcess::waitForFile (holding.getSiblingFile ("let go")) ? 0 : 1;
    }

    const bool holderRegistered = TestChildProcess::add ("link holder", holdTheLink);

    class LinkFileLeftBehind : public testing::Test
    {
    protected:
        std::unique_ptr<juce::ChildProcess> startHolder (juce::uint32 processId)
        {
            const auto holding = signals.getChildFile ("holding " + juce::String (processId));
            auto child =
                TestChildProcess::start ("link holder", { environment.temporaryFolder.getFolder().getFullPathName(),
                                                          juce::String (processId), holding.getFullPathName() });

            if (child != nullptr && ! TestChildProcess::waitForFile (holding))
                child.reset();

            return child;
        }

        juce::File linkFileOf (juce::uint32 processId) const
        {
            return environment.folders.getLinkFolder().getChildFile ("VelmoraLanecast-" + juce::String (processId) +
                                                                     ".link");
        }

        TestEnvironment environment;
        TemporaryFolder signals;
    };
} // namespace

TEST_F (LinkFileLeftBehind, TheNextProcessRemovesTheFilesOfKilledHostsAndKeepsTheLiveOnes)
{
    ASSERT_TRUE (holderRegistered);
    auto killed = startHolder (101);
    auto live = startHolder (102);
    ASSERT_NE (killed, nullptr);
    ASSERT_NE (live, nullptr);

    ASSERT_TRUE (killed->kill());
    ASSERT_TRUE (killed->waitForProcessToFinish (TestChildProcess::waitMilliseconds));
    ASSERT_TRUE (linkFileOf (101).existsAsFile());

    // Not a link file, even though nobody holds it.
    const auto other = environment.folders.getLinkFolder().getChildFile ("notes.txt");
    ASSERT_TRUE (other.replaceWithText ("mine"));

    {
        const auto link = LanecastLink::Shared::get (environment);
        ASSERT_NE (link->getView(), nullptr);

        EXPECT_FALSE (linkFileOf (101).exists());
        EXPECT_TRUE (linkFileOf (102).existsAsFile());
        EXPECT_TRUE (LanecastLink::getLinkFile (environment).existsAsFile());
        EXPECT_TRUE (other.existsAsFile());
    }

    ASSERT_TRUE (signals.getChildFile ("let go").create().wasOk());
    ASSERT_TRUE (live->waitForProcessToFinish (TestChildProcess::waitMilliseconds));
    EXPECT_EQ (live->getExitCode(), 0u);
    EXPECT_FALSE (linkFileOf (102).exists());
}

// A file that its user is opening while another process clears the folder either is left alone or is
// opened anew by its user: a user never holds a file that is no longer in the folder.
TEST_F (LinkFileLeftBehind, AFileBeingOpenedIsNeverRemovedFromUnderItsUser)
{
    const auto folder = environment.folders.getLinkFolder();
    ASSERT_TRUE (folder.createDirectory());
    std::atomic<bool> done { false };
    std::atomic<int> removed { 0 };

    std::thread clearing (
        [&]
        {
            while (! done.load())
                removed += SharedFileMapping::removeAbandonedFiles (folder, LanecastLink::linkFileWildcard);
        });

    for (int opening = 0; opening < 300; ++opening)
    {
        const SharedFileMapping mapping (linkFileOf (7), 49704);
        ASSERT_NE (mapping.getData(), nullptr) << opening;
        ASSERT_TRUE (linkFileOf (7).existsAsFile()) << opening;
        static_cast<char*> (mapping.getData())[0] = 1;
        EXPECT_EQ (linkFileOf (7).loadFileAsString().substring (0, 1), juce::String::charToString (1)) << opening;
    }

    done = true;
    clearing.join();
}
