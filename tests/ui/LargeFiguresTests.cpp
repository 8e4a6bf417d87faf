/*
 * Checks that storage and version figures beyond 32 bits come out whole in the texts of the
 * storage footer, the track card and the track picker. A parameterised suite gives a fresh footer
 * each case's bytes used and storage limit, then compares its label with the expected text. A
 * second test gives one track three billion versions and reads both next-bounce texts.
 */
#include "mixvane/ui/StorageFooter.h"
#include "mixvane/ui/TextSeparator.h"
#include "mixvane/ui/TrackCard.h"
#include "mixvane/ui/TrackPickerView.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

// Figures past what 32 bits hold: the texts show them whole, never wrapped round into negative numbers.
struct StorageFigureCase
{
    const char* name;
    juce::int64 bytesUsed, storageLimit;
    const char* expected;
};

class StorageFooterFigures : public testing::TestWithParam<StorageFigureCase>
{
};

TEST_P (StorageFooterFigures, ShowTheShareInSixtyFourBits)
{
    StorageFooter footer;
    footer.setStorage ({ "Ada", "pro", GetParam().bytesUsed, GetParam().storageLimit, false });
    // The expected texts write the separator as '|', and it is swapped for middleDotSeparator()
    // before comparing. NothingUsedWithoutALimit has no '|', so it expects only the figures and no
    // share.
    EXPECT_EQ (footer.getLabel().getText(), juce::String (GetParam().expected).replace ("|", middleDotSeparator()));
}

INSTANTIATE_TEST_SUITE_P (
    Limits, StorageFooterFigures,
    testing::Values (StorageFigureCase { "WithoutALimit", 5000000000, 0, "5 GB / 0 bytes|Storage 500000000000% full" },
                     StorageFigureCase { "OneByteWithoutALimit", 1, 0, "1 bytes / 0 bytes|Storage 100% full" },
                     StorageFigureCase { "TwentyOneTimesTheLimit", 21000000000, 1000000000,
                                         "21 GB / 1 GB|Storage 2100% full" },
                     StorageFigureCase { "PastEveryPercentage", std::numeric_limits<juce::int64>::max(), 0,
                                         "9223372 TB / 0 bytes|Storage 9000000000000000000% full" },
                     StorageFigureCase { "NothingUsedWithoutALimit", 0, 0, "0 bytes / 0 bytes" }),
    NamedAfterCase());

TEST (VersionFigures, ThreeBillionVersionsReadAsSuch)
{
    Model::Project project;
    project.projectName = "Night Drive";
    project.tracks = { { "Loop", 3000000000, "t1" } };

    TrackCard card;
    card.setProject (project, 0);
    // The next bounce is the version count plus one: 3000000000 + 1 = 3000000001. Both values are
    // past the largest signed 32-bit integer, 2147483647.
    EXPECT_EQ (card.getNextLabel().getText(), "Next bounce: v3000000001");

    EXPECT_EQ (TrackPickerView::List::versionLine (project.tracks.front().versionCount),
               "3000000000 versions. Next bounce: v3000000001");
}
