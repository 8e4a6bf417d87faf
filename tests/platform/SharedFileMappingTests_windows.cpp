/*
 * Checks the Windows shared file mapping against the file it maps. Two mappings of one path see
 * the same bytes, and a new file is made zero-filled at the requested size. Only the last holder
 * of the file removes it. A ForeignHandle opens the same file through CreateFileW with a chosen
 * share mode, acting as another program's open. With that, the tests show that a fully sharing
 * holder keeps the file and an exclusive one makes the mapping come back empty without changing
 * the file.
 */
#include "platform/SharedFileMapping.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
    // The size every mapping here asks for; the first test checks that a new file grows to exactly
    // this many bytes and that its last byte is shared.
    constexpr size_t mappedSize = 49704;

    /** A handle that another program holds on the file, with the sharing it chose. */
    class ForeignHandle
    {
    public:
        // OPEN_ALWAYS creates the file when it is missing, so the handle opens whether or not a
        // mapping made the file first. A failed open leaves INVALID_HANDLE_VALUE, which isOpen
        // reports.
        ForeignHandle (const juce::File& file, DWORD sharing)
            : handle (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE, sharing,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
        {
        }

        ~ForeignHandle()
        {
            // A failed open is skipped here, so only a handle that CreateFileW really returned is
            // closed.
            if (isOpen())
                CloseHandle (handle);
        }

        bool isOpen() const noexcept { return handle != INVALID_HANDLE_VALUE; }

    private:
        HANDLE handle;

        JUCE_DECLARE_NON_COPYABLE (ForeignHandle)
    };

    // An empty range gives true.
    bool allZero (const char* begin, const char* end)
    {
        return std::all_of (begin, end, [] (char value) { return value == 0; });
    }

    class SharedFileMappingWindows : public testing::Test
    {
    protected:
        TemporaryFolder folder;
        // The fixture never creates the file's parent folder: tests that open a ForeignHandle
        // first create it themselves, while mapping-only tests leave that to SharedFileMapping.
        const juce::File file { folder.getChildFile ("Velmora Link").getChildFile ("VelmoraLanecast-7.link") };
    };
} // namespace

TEST_F (SharedFileMappingWindows, TwoMappingsOfANewFileShareItsZeroedBytes)
{
    SharedFileMapping first (file, mappedSize);
    SharedFileMapping second (file, mappedSize);

    ASSERT_NE (first.getData(), nullptr);
    ASSERT_NE (second.getData(), nullptr);
    EXPECT_EQ (file.getSize(), (juce::int64) mappedSize);

    const auto* bytes = static_cast<const char*> (first.getData());
    EXPECT_TRUE (allZero (bytes, bytes + mappedSize));

    // Written through the first view and read through the second: both map the same file, so the
    // byte is seen with no flush in between.
    static_cast<char*> (first.getData())[mappedSize - 1] = 42;
    EXPECT_EQ (static_cast<const char*> (second.getData())[mappedSize - 1], 42);
}

TEST_F (SharedFileMappingWindows, TheLastUserRemovesTheFileAndEarlierOnesLeaveIt)
{
    auto first = std::make_unique<SharedFileMapping> (file, mappedSize);
    auto second = std::make_unique<SharedFileMapping> (file, mappedSize);
    // The second mapping drops its view but keeps its file, so what decides removal here is who
    // still holds the file, not who still has a view.
    second->releaseView();

    // The second mapping still holds the file, so releasing the first must leave it on disk.
    first.reset();
    EXPECT_TRUE (file.existsAsFile());

    // A mapping that gave up its view still holds the file, so it is the one that removes it.
    second.reset();
    EXPECT_FALSE (file.existsAsFile());
}

TEST_F (SharedFileMappingWindows, AnotherProgramStillHoldingTheFileKeepsIt)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // FILE_SHARE_DELETE along with read and write lets the mapping open the file, and this handle
    // outlives the mapping, so the file has to survive the mapping's destruction.
    const ForeignHandle other (file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE (other.isOpen());

    {
        const SharedFileMapping mapping (file, mappedSize);
        ASSERT_NE (mapping.getData(), nullptr);
    }

    EXPECT_TRUE (file.existsAsFile());
}

// The open is retried while the file is locked away, then given up without touching it.
TEST_F (SharedFileMappingWindows, AFileHeldWithoutSharingIsLeftAsItIs)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Known content, so the end of the test can show the mapping neither truncated nor zeroed the
    // file.
    ASSERT_TRUE (file.replaceWithText ("not ours"));

    {
        const ForeignHandle exclusive (file, 0);
        ASSERT_TRUE (exclusive.isOpen());

        // A share mode of 0 refuses every other open, so the mapping must end with no data, a size
        // of 0 and no open file.
        const SharedFileMapping mapping (file, mappedSize);
        EXPECT_EQ (mapping.getData(), nullptr);
        EXPECT_EQ (mapping.getSize(), 0u);
        EXPECT_FALSE (mapping.isFileOpen());
    }

    // Both handles are gone here, and the text must be exactly as written.
    EXPECT_EQ (file.loadFileAsString(), "not ours");
}

TEST_F (SharedFileMappingWindows, AFolderThatCannotBeMadeGivesNoMapping)
{
    const auto blocker = folder.getChildFile ("blocker");
    // A plain file sits where the mapping's parent folder would have to be created, so making that
    // folder has to fail.
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));

    const SharedFileMapping mapping (blocker.getChildFile ("VelmoraLanecast-7.link"), mappedSize);

    EXPECT_EQ (mapping.getData(), nullptr);
    EXPECT_FALSE (mapping.isFileOpen());
    // The failed mapping must not have replaced or emptied the file in the way.
    EXPECT_EQ (blocker.loadFileAsString(), "a file where the folder should be");
}
