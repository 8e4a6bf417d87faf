#include "lanecast/LanecastEditor.h"
#include "shared/ui/Palette.h"
#include "tests/lanecast/LanecastRig.h"
#include "tests/support/SmallTmpfs_linux.h"

#include <gtest/gtest.h>

// A link file that found no room on the disk: the instance runs without the link and its window says so
// where it shows the link's state, instead of waiting for a Mixvane it can never meet.
TEST (LanecastEditorOnAFullDisk, TheStatusLineSaysWhyThereIsNoLink)
{
    TestEnvironment environment;
    const auto linkFolder = environment.folders.getLinkFolder();
    std::shared_ptr<LanecastLink::Shared> unlinked;

    // The module's mapping is made on the full disk; the processor below is handed the same one.
    const auto unavailable = SmallTmpfs::run (
        linkFolder, 64 * 1024,
        [&]
        {
            juce::MemoryBlock filler (32 * 1024, true);
            ASSERT_TRUE (linkFolder.getChildFile ("filler").replaceWithData (filler.getData(), filler.getSize()));
            unlinked = LanecastLink::Shared::get (environment);
        });

    if (unavailable.isNotEmpty())
        GTEST_SKIP() << "a full disk needs a small tmpfs of the test's own, which failed: " << unavailable;

    ASSERT_NE (unlinked, nullptr);
    ASSERT_EQ (unlinked->getView(), nullptr);

    LanecastRig rig { environment };
    LanecastEditor editor (rig.processor);
    rig.processor.timerCallback();
    editor.timerCallback();

    const auto* status = dynamic_cast<juce::Label*> (editor.findChildWithID ("statusLabel"));
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getText(), "Disk full: the Velmora plug-ins can't link");

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (snapshot.getPixelAt (24, 291), Palette::orange) << "the status dot";
}
