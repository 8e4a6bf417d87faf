/*
 * Feeds each answer reader a JSON answer in which one text is about two megabytes long. It checks
 * that the reader keeps that text cut to the OutsideText limit for its kind, ending in an
 * ellipsis. The parameterised cases put the long text in place of the marker LONG, read the answer
 * with JsonReader, and pull the kept field out with a lambda written for each case. A second test
 * gives the update check a version millions of characters long. The version must still be compared
 * by its leading numbers while being kept to one line.
 */
#include "mixvane/service/LinkStartAnswer.h"
#include "mixvane/service/LinkStatusAnswer.h"
#include "mixvane/service/UpdateCheck.h"
#include "mixvane/ui/CommentsAnswer.h"
#include "mixvane/ui/ModelProject.h"
#include "mixvane/ui/ModelSummaries.h"
#include "shared/readers/JsonReader.h"
#include "shared/readers/OutsideText.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

// Every reader of an answer keeps a text its views show to what they can show, once, where the answer is
// read: a track title or a version of megabytes was drawn, compared or encoded whole at every paint or check.
namespace
{
    /** Two megabytes of a name that a view would cut at its edge. */
    const juce::String longText = juce::String::repeatedString ("Night Drive ", 180000);

    struct LongTextCase
    {
        const char* name;
        juce::String answer; // the long text stands in for "LONG"
        std::function<juce::String (const JsonValue&)> keptText;
        // The limit counts the ellipsis: the kept text's length, trailing ellipsis included,
        // equals maxCharacters.
        int maxCharacters;
    };

    class LongOutsideText : public testing::TestWithParam<LongTextCase>
    {
    };

    const juce::String download ("https://velmora.test/plugin/download");
} // namespace

TEST_P (LongOutsideText, IsKeptToWhatItsViewsShow)
{
    // The long text is put into the JSON source, so it reaches the reader as an ordinary string
    // value.
    const auto answer = JsonReader::read (juce::String (GetParam().answer).replace ("LONG", longText));
    ASSERT_TRUE (answer.exists());

    const auto kept = GetParam().keptText (answer);
    EXPECT_EQ (kept.length(), GetParam().maxCharacters);
    // The kept text begins like the original, which shows that the cut is made at the end.
    EXPECT_TRUE (kept.startsWith ("Night Drive Night Drive "));
    // 0x2026 is the Unicode horizontal ellipsis, which marks where the text was cut.
    EXPECT_TRUE (kept.endsWith (juce::String::charToString ((juce::juce_wchar) 0x2026)));
}

// Titles, names, the latest version and the signed-in name are kept to lineCharacters. A comment's
// text is kept to commentCharacters, and the sign-in address to addressCharacters.
INSTANTIATE_TEST_SUITE_P (
    Readers, LongOutsideText,
    testing::Values (LongTextCase { "TrackTitle", R"({"project":{},"tracks":[{"title":"LONG","trackId":"t1"}]})",
                                    [] (const JsonValue& a)
                                    { return Model::Project::fromJson (a).tracks.at (0).title; },
                                    OutsideText::lineCharacters },
                     LongTextCase { "ProjectNameOfTheTracks", R"({"project":{"projectName":"LONG"},"tracks":[]})",
                                    [] (const JsonValue& a) { return Model::Project::fromJson (a).projectName; },
                                    OutsideText::lineCharacters },
                     LongTextCase { "ArtistNameOfTheTracks", R"({"project":{"artistName":"LONG"},"tracks":[]})",
                                    [] (const JsonValue& a) { return Model::Project::fromJson (a).artistName; },
                                    OutsideText::lineCharacters },
                     LongTextCase { "ProjectNameOfTheList", R"({"projects":[{"projectName":"LONG"}]})",
                                    [] (const JsonValue& a) { return Model::parseProjectList (a).at (0).projectName; },
                                    OutsideText::lineCharacters },
                     LongTextCase { "CommentText", R"({"versionNumber":1,"comments":[{"text":"LONG"}]})",
                                    [] (const JsonValue& a) { return CommentsAnswer::read (a).comments.at (0).text; },
                                    OutsideText::commentCharacters },
                     LongTextCase { "CommenterName", R"({"versionNumber":1,"comments":[{"userName":"LONG"}]})",
                                    [] (const JsonValue& a)
                                    { return CommentsAnswer::read (a).comments.at (0).userName; },
                                    OutsideText::lineCharacters },
                     LongTextCase { "LatestVersion", R"({"latestVersion":"LONG"})",
                                    [] (const JsonValue& a)
                                    { return UpdateCheck::Info::fromJson ("1.0.0", a, download).latestVersion; },
                                    OutsideText::lineCharacters },
                     LongTextCase { "SignInAddress", R"({"linkId":"l","pollSecret":"s","url":"LONG"})",
                                    [] (const JsonValue& a) { return LinkStartAnswer::read (a).url; },
                                    OutsideText::addressCharacters },
                     LongTextCase { "SignedInName", R"({"status":"confirmed","userName":"LONG"})",
                                    [] (const JsonValue& a) { return LinkStatusAnswer::read (a).userName; },
                                    OutsideText::lineCharacters }),
    NamedAfterCase());

// A version of megabytes is compared as what is kept of it, and still compared by its numbers.
TEST (LongOutsideText, AVersionKeptToALineIsStillComparedByItsNumbers)
{
    // A 2 followed by a million ".0" pairs is about two million characters long, yet it is still a
    // version above 1.0.0.
    const auto newer = "2" + juce::String::repeatedString (".0", 1000000);
    const auto info = UpdateCheck::Info::fromJson (
        "1.0.0", JsonReader::read (R"({"minSupportedVersion":")" + newer + R"(","latestVersion":")" + newer + R"("})"),
        download);

    // Getting updateRequired shows that the leading 2 was still compared, even though the kept
    // version is only a line long.
    EXPECT_EQ (info.status, UpdateCheck::Info::updateRequired);
    EXPECT_EQ (info.latestVersion.length(), OutsideText::lineCharacters);
}
