/*
 * Checks where takes are stored: each take folder sits in the captures folder, named "Stems " plus
 * the capture id in unsigned lowercase hexadecimal, and slot files inside it are named slot-N.wav.
 * With no captures folder, both paths are empty.
 */
#include "shared/link/LanecastLink.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    struct TakeFolderCase
    {
        juce::int64 captureId;
        const char* name;
    };

    TEST (TakeFolders, AreNamedByTheUnsignedHexadecimalCaptureId)
    {
        TestEnvironment environment;
        const auto captures = environment.folders.getCapturesFolder();

        // Because the id is read as unsigned, -1 gives sixteen f digits and the minimum int64
        // gives 8 followed by fifteen zeros.
        for (const auto& c : { TakeFolderCase { 0, "Stems 0" }, TakeFolderCase { 255, "Stems ff" },
                               TakeFolderCase { 0x0123456789abcdef, "Stems 123456789abcdef" },
                               TakeFolderCase { -1, "Stems ffffffffffffffff" },
                               TakeFolderCase { std::numeric_limits<juce::int64>::min(), "Stems 8000000000000000" } })
        {
            EXPECT_EQ (LanecastLink::getTakeFolder (environment.folders, c.captureId), captures.getChildFile (c.name));
        }

        EXPECT_EQ (LanecastLink::getSlotFile (environment.folders, 255, 17),
                   captures.getChildFile ("Stems ff").getChildFile ("slot-17.wav"));
    }

    TEST (TakeFolders, ThereIsNoneWithoutACapturesFolder)
    {
        // Every folder comes back empty, so no captures folder can be derived from them.
        struct NoDataFolders final : public Folders
        {
            juce::File getLocalApplicationDataFolder() const override { return {}; }
            juce::File getLinkFolder() const override { return {}; }
            juce::File getDocumentsFolder() const override { return {}; }
        } folders;

        EXPECT_EQ (LanecastLink::getTakeFolder (folders, 5), juce::File());
        EXPECT_EQ (LanecastLink::getSlotFile (folders, 5, 0), juce::File());
    }
} // namespace
