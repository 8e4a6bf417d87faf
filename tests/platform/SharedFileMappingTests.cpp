/*
 * Checks what SharedFileMapping must do on both systems. A new file is made at the requested size,
 * filled with zeros and removed when its last mapping goes. A file already of that size is mapped
 * with its bytes kept. A file of any other size is neither resized nor mapped, reports wrongSize
 * while staying open, and is still removed at the end. Each test uses a path inside a
 * TemporaryFolder, and writeExisting creates its parent directory first.
 */
#include "platform/SharedFileMapping.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

// What both systems' mappings must do alike; what only one of them can show lives in its own file.
namespace
{
    constexpr size_t mappedSize = 49704;

    juce::MemoryBlock patternBytes (size_t size)
    {
        juce::MemoryBlock bytes (size);

        // Gives values 1 to 251 and never zero, so kept content cannot be mistaken for a new
        // file's zeros.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) (1 + i % 251);

        return bytes;
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    class SharedFileMappingTest : public testing::Test
    {
    protected:
        void writeExisting (const juce::MemoryBlock& bytes)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            // The stream closes when this function returns, so the bytes are in the file before
            // the test maps it.
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk());
            ASSERT_TRUE (stream.write (bytes.getData(), bytes.getSize()));
        }

        TemporaryFolder folder;
        const juce::File file { folder.getChildFile ("Velmora Link").getChildFile ("VelmoraLanecast-7.link") };
    };
} // namespace

TEST_F (SharedFileMappingTest, ANewFileIsMadeWholeWithZerosAndRemovedByItsLastUser)
{
    {
        const SharedFileMapping mapping (file, mappedSize);
        ASSERT_NE (mapping.getData(), nullptr);
        EXPECT_EQ (mapping.getSize(), mappedSize);
        EXPECT_EQ (mapping.getFailure(), SharedFileMapping::Failure::none);
        EXPECT_EQ (file.getSize(), (juce::int64) mappedSize);

        const auto* bytes = static_cast<const char*> (mapping.getData());
        EXPECT_TRUE (std::all_of (bytes, bytes + mappedSize, [] (char value) { return value == 0; }));
    }

    EXPECT_FALSE (file.existsAsFile());
}

TEST_F (SharedFileMappingTest, AFileOfTheRightSizeKeepsItsBytes)
{
    const auto existing = patternBytes (mappedSize);
    writeExisting (existing);

    const SharedFileMapping mapping (file, mappedSize);

    ASSERT_NE (mapping.getData(), nullptr);
    EXPECT_EQ (std::memcmp (mapping.getData(), existing.getData(), mappedSize), 0);
}

class SharedFileMappingOfAnotherSize : public SharedFileMappingTest, public testing::WithParamInterface<size_t>
{
};

// Not written in our layout: neither grown nor cut nor mapped, and still removed by its last user.
TEST_P (SharedFileMappingOfAnotherSize, IsRefusedLeftAsItIsAndRemovedByItsLastUser)
{
    const auto existing = patternBytes (GetParam());
    writeExisting (existing);

    {
        const SharedFileMapping mapping (file, mappedSize);

        EXPECT_EQ (mapping.getData(), nullptr);
        EXPECT_EQ (mapping.getSize(), 0u);
        EXPECT_EQ (mapping.getFailure(), SharedFileMapping::Failure::wrongSize);
        // A refused file is still held open, which is what lets its last user remove it.
        EXPECT_TRUE (mapping.isFileOpen());
        // The file's bytes are exactly as written: neither grown nor cut.
        EXPECT_EQ (contentOf (file), existing);
    }

    EXPECT_FALSE (file.existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (Sizes, SharedFileMappingOfAnotherSize,
                          testing::Values ((size_t) 1, (size_t) 4096, mappedSize - 1, mappedSize + 1, (size_t) 65536),
                          [] (const auto& sizeInfo) { return "bytes" + std::to_string (sizeInfo.param); });
