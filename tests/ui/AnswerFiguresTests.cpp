#include "mixvane/ui/CommentsAnswer.h"
#include "mixvane/ui/ModelProject.h"
#include "shared/readers/JsonReader.h"

#include <gtest/gtest.h>

// A date that no time holds reads as missing instead of overflowing its cast; a version count that no
// version number can follow reads as unknown, so that no track with versions is shown as having none.
TEST (AnswerFigures, VersionCountsOutOfRangeReadAsUnknownAndDatesAsMissing)
{
    const auto trackWith = [] (const juce::String& figure)
    { return JsonReader::read (R"({"project":{},"tracks":[{"title":"A","versionCount":)" + figure + "}]}"); };
    const auto commentWith = [] (const juce::String& figure)
    { return JsonReader::read (R"({"text":"hi","dateCreated":)" + figure + "}"); };

    for (const auto* figure :
         { "1e300", "-1e300", "-3", "9223372036854775807", "2.5", "true", R"("12x")", R"("99999999999999999999")" })
    {
        const auto project = Model::Project::fromJson (trackWith (figure));
        const auto isFigure = juce::String (figure) != "true" && juce::String (figure) != R"("12x")";
        ASSERT_EQ (project.tracks.size(), 1u) << figure;
        EXPECT_EQ (project.tracks[0].versionCount, isFigure ? -1 : 0) << figure;
        EXPECT_EQ (parseComment (commentWith (figure)).dateCreated, 0) << figure;
    }

    EXPECT_EQ (Model::Project::fromJson (trackWith ("2147483648")).tracks[0].versionCount, -1);
    EXPECT_EQ (Model::Project::fromJson (trackWith ("7")).tracks[0].versionCount, 7);
    EXPECT_EQ (Model::Project::fromJson (trackWith (R"("7")")).tracks[0].versionCount, 7);
    EXPECT_EQ (parseComment (commentWith ("1767323045000")).dateCreated, 1767323045000);
}
