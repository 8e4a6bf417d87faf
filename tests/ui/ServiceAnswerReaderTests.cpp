/*
 * Runs answer texts through JsonReader::read and then the model readers, comparing what comes out,
 * and opens the editor on answers served by the fake service to check what the views then show.
 * The parameterized suites hold one JSON text and the value it must read as per case; each case is
 * named through NamedAfterCase. The EditorRig tests first set an answer for a named function, then
 * sign in, open the editor and wait for that answer before checking the form, track card, capture
 * panel, picker or footer. The expected values set the readers' rules: a missing or wrongly typed
 * count reads 0, an out-of-range one -1, and a created project needs both of its ids.
 */
#include "mixvane/ui/CommentsAnswer.h"
#include "mixvane/ui/ModelProject.h"
#include "mixvane/ui/ModelSummaries.h"
#include "mixvane/ui/TrackPickerView.h"
#include "shared/readers/JsonReader.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/MixvanePanelProbe.h"

#include <gtest/gtest.h>

// The readers of the answers the views show: a member of another type reads as missing, a figure out of
// range as unknown, and an answer without what the product needs as unexpected.
namespace
{
    // Builds the project every tracks case expects. Only the tracks and the role vary, so each
    // case states just what its answer changes. The default role matches the default of
    // tracksAnswer.
    Model::Project nightDrive (std::vector<Model::Track> tracks, const char* role = "Member")
    {
        Model::Project project;
        project.projectName = "Night Drive";
        project.artistName = "The Lanterns";
        project.projectId = "p1";
        project.artistId = "a1";
        project.role = role;
        project.tracks = std::move (tracks);
        return project;
    }

    // Splices role and tracks in as raw JSON text, so a caller passes the quotes of a string
    // itself, or an object or array in their place. The fixed members match those set by
    // nightDrive.
    juce::String tracksAnswer (const juce::String& tracks, const juce::String& role = R"("Member")")
    {
        return R"({"project":{"projectName":"Night Drive","artistName":"The Lanterns","projectId":"p1",)"
               R"("artistId":"a1"},"role":)" +
               role + R"(,"tracks":)" + tracks + "}";
    }

    // The count is spliced in unquoted, so "1e300", "true" or {"n":2} reach the reader as a
    // number, a flag or an object.
    juce::String oneTrack (const juce::String& versionCount)
    {
        return tracksAnswer (R"([{"title":"Intro","versionCount":)" + versionCount + R"(,"trackId":"t1"}])");
    }

    struct TracksCase
    {
        const char* name;
        juce::String answer;
        Model::Project project;
    };

    class TracksAnswerReader : public testing::TestWithParam<TracksCase>
    {
    };
} // namespace

// The whole project is compared through its operator==, so each case must spell out every member,
// not just the one its answer changes.
TEST_P (TracksAnswerReader, ReadsEachMemberByItsTypeAndRange)
{
    EXPECT_EQ (Model::Project::fromJson (JsonReader::read (GetParam().answer)), GetParam().project);
}

// The expected counts split in two. A missing count or one of another type reads 0; one out of
// range reads -1. The largest int itself already counts as out of range. A track that is not an
// object still yields a track with empty members, and a tracks member that is not an array yields
// no tracks.
INSTANTIATE_TEST_SUITE_P (
    Answers, TracksAnswerReader,
    testing::Values (
        TracksCase { "Complete", oneTrack ("2"), nightDrive ({ { "Intro", 2, "t1" } }) },
        TracksCase { "CountMissing", tracksAnswer (R"([{"title":"Intro","trackId":"t1"}])"),
                     nightDrive ({ { "Intro", 0, "t1" } }) },
        TracksCase { "CountOfTheLargestInt", oneTrack ("2147483647"), nightDrive ({ { "Intro", -1, "t1" } }) },
        TracksCase { "CountNegative", oneTrack ("-4"), nightDrive ({ { "Intro", -1, "t1" } }) },
        TracksCase { "CountHuge", oneTrack ("1e300"), nightDrive ({ { "Intro", -1, "t1" } }) },
        TracksCase { "CountFractional", oneTrack ("7.5"), nightDrive ({ { "Intro", -1, "t1" } }) },
        TracksCase { "CountAnObject", oneTrack (R"({"n":2})"), nightDrive ({ { "Intro", 0, "t1" } }) },
        TracksCase { "CountAFlag", oneTrack ("true"), nightDrive ({ { "Intro", 0, "t1" } }) },
        TracksCase { "TitleAnObject", tracksAnswer (R"([{"title":{"t":"Intro"},"versionCount":2,"trackId":"t1"}])"),
                     nightDrive ({ { "", 2, "t1" } }) },
        TracksCase { "TrackNoObject", tracksAnswer (R"(["Intro"])"), nightDrive ({ { "", 0, "" } }) },
        TracksCase { "TracksNoArray", tracksAnswer (R"({"title":"Intro"})"), nightDrive ({}) },
        TracksCase { "RoleAnObject", tracksAnswer ("[]", R"({"r":"Creative"})"), nightDrive ({}, "") }),
    NamedAfterCase());

//==============================================================================
namespace
{
    struct CreatedCase
    {
        const char* name;
        const char* answer;
        std::optional<Model::ProjectSummary> project;
    };

    class CreatedProjectReader : public testing::TestWithParam<CreatedCase>
    {
    };

    // The test compares the first four members and the role only, so the fifth, empty member is
    // never checked.
    const Model::ProjectSummary debut { "a1", "Nova", "p9", "Debut", "", "Member" };
} // namespace

TEST_P (CreatedProjectReader, NeedsTheProjectAndItsArtist)
{
    const auto read = Model::readCreatedProject (JsonReader::read (GetParam().answer));
    // This is a fatal assert, so the dereferences below only run when both the read value and the
    // expected one are present.
    ASSERT_EQ (read.has_value(), GetParam().project.has_value());

    if (read.has_value())
    {
        EXPECT_EQ (read->artistId, GetParam().project->artistId);
        EXPECT_EQ (read->artistName, GetParam().project->artistName);
        EXPECT_EQ (read->projectId, GetParam().project->projectId);
        EXPECT_EQ (read->projectName, GetParam().project->projectName);
        // None of these answers carries a role, yet the read project must have "Member", so the
        // reader supplies it.
        EXPECT_EQ (read->role, "Member");
    }
}

// Missing or wrongly typed names still give a project, with empty names. A missing project id, an
// artist id of another type, or a top-level array gives none.
INSTANTIATE_TEST_SUITE_P (
    Answers, CreatedProjectReader,
    testing::Values (CreatedCase { "Complete",
                                   R"({"artistId":"a1","artistName":"Nova","projectId":"p9","projectName":"Debut"})",
                                   debut },
                     CreatedCase { "NamesMissing", R"({"artistId":"a1","projectId":"p9"})",
                                   Model::ProjectSummary { "a1", "", "p9", "", "", "Member" } },
                     CreatedCase { "NameAnObject", R"({"artistId":"a1","projectId":"p9","projectName":{"n":"Debut"}})",
                                   Model::ProjectSummary { "a1", "", "p9", "", "", "Member" } },
                     CreatedCase { "ProjectIdMissing", R"({"artistId":"a1","artistName":"Nova","projectName":"Debut"})",
                                   std::nullopt },
                     CreatedCase { "ArtistIdAnObject", R"({"artistId":{},"projectId":"p9"})", std::nullopt },
                     CreatedCase { "NoObject", "[]", std::nullopt }),
    NamedAfterCase());

// The served answer has no projectId, so readCreatedProject returns nothing. The form must then
// stay open, enable Create again and show the error text.
TEST (NewProjectView, ACreatedProjectWithoutItsIdIsAnUnexpectedAnswer)
{
    EditorRig rig;
    rig.answer ("pluginCreateProject", R"({"result":{"artistId":"a1","projectName":"Debut"}})");
    rig.signIn();
    auto& editor = rig.open();
    auto& form = editor.getNewProjectView();
    // Calls the picker's new-project callback with one artist, which brings up the form for that
    // artist.
    editor.getProjectPicker().onNewProject ({ { "a1", "Nova", "" } });
    form.getProjectNameField().setText ("Debut");
    form.create();

    // The answer arrives asynchronously, so the page and the label are checked only after it has
    // been handled.
    ASSERT_TRUE (rig.waitForAnswer ("pluginCreateProject"));
    EXPECT_EQ (editor.getPage(), AudioPluginAudioProcessorEditor::newProjectPage);
    EXPECT_TRUE (form.getCreateButton().isEnabled());
    EXPECT_EQ (form.getErrorLabel().getText(), "Unexpected answer from Velmora. Try again.");
}

//==============================================================================
TEST (CommentsAnswerReader, MembersOfAnotherTypeOrOutOfRangeReadAsMissing)
{
    // Each row holds an answer and its expected versionNumber and comment count. "3" as a string
    // still reads 3. 2147483647 and -2 read 0. A comments member that is not an array counts 0,
    // while [1,"x"] counts 2, one comment per element whatever its type.
    const std::pair<const char*, std::pair<int, size_t>> answers[] = {
        { R"({"versionNumber":3,"comments":[{"text":"a"},{"text":"b"}]})", { 3, 2 } },
        { R"({"comments":[{"text":"a"}]})", { 0, 1 } },
        { R"({"versionNumber":"3","comments":[]})", { 3, 0 } },
        { R"({"versionNumber":{"n":3},"comments":{"text":"a"}})", { 0, 0 } },
        { R"({"versionNumber":2147483647,"comments":"a"})", { 0, 0 } },
        { R"({"versionNumber":-2,"comments":[1,"x"]})", { 0, 2 } },
        { "[]", { 0, 0 } },
    };

    for (const auto& [answer, expected] : answers)
    {
        const auto read = CommentsAnswer::read (JsonReader::read (answer));
        // Streaming the answer into the failure message names the row that failed.
        EXPECT_EQ (read.versionNumber, expected.first) << answer;
        EXPECT_EQ (read.comments.size(), expected.second) << answer;
    }
}

TEST (CommentsAnswerReader, AFlagOfAnotherTypeReadsAsMissing)
{
    // An object, the string "true", the number 1 and an array all read as false; only a JSON true
    // sets the flag.
    for (const auto* deleted : { R"({"yes":true})", R"("true")", "1", "[true]" })
        EXPECT_FALSE (parseComment (JsonReader::read (R"({"text":"hi","deletedUser":)" + juce::String (deleted) + "}"))
                          .deletedUser)
            << deleted;

    EXPECT_TRUE (parseComment (JsonReader::read (R"({"text":"hi","deletedUser":true})")).deletedUser);
}

//==============================================================================
// A count out of range promises no version: the card, the picker and the capture panel say it is unknown.
class VersionCountOutOfRange : public testing::TestWithParam<const char*>
{
};

TEST_P (VersionCountOutOfRange, ShowsTheTextOfAnUnknownCount)
{
    EditorRig rig;
    // The first track has a valid count of 2, so the list still holds two tracks; only the second
    // track's count comes from the parameter.
    rig.answer ("pluginListTracks",
                EditorRig::tracksAnswer ("Member", R"({"title":"Intro","versionCount":2,"trackId":"t1"},)"
                                                   R"({"title":"Harbour Lights","versionCount":)" +
                                                       juce::String (GetParam()) + R"(,"trackId":"t2"})"));
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();
    ASSERT_TRUE (rig.waitForAnswer ("pluginListTracks"));

    ASSERT_EQ (editor.getProject().tracks.size(), 2u);
    EXPECT_EQ (editor.getTrackCard().getNextLabel().getText(), "Checking versions...");
    EXPECT_EQ (MixvanePanelProbe (editor.getCapturePanel()).getNextVersion(), 0);
    // versionLine is called directly with the count stored for the second track, which checks the
    // picker's text without opening the picker.
    EXPECT_EQ (TrackPickerView::List::versionLine (editor.getProject().tracks[1].versionCount), "Checking versions...");
}

// The values are the largest int, one past it, a negative, a huge and a fractional number. Each
// must show the text for an unknown count.
INSTANTIATE_TEST_SUITE_P (Figures, VersionCountOutOfRange,
                          testing::Values ("2147483647", "2147483648", "-1", "1e300", "7.5"));

//==============================================================================
// An account answer with members of the wrong type still shows its storage and never turns the
// storage check off.
TEST (AccountAnswerInTheEditor, MembersOfTheWrongTypeReadAsMissing)
{
    EditorRig rig;
    // tier and unlimited are objects, while the byte counts are well formed. storageLimit is above
    // 2^31, so it must be read into a wider type than int.
    rig.answer ("pluginAccount",
                R"({"result":{"tier":{"name":"pro"},"bytesUsed":1000000000,"storageLimit":10000000000,)"
                R"("unlimited":{"yes":true}}})");
    rig.signIn();
    auto& editor = rig.open();
    ASSERT_TRUE (rig.waitForAnswer ("pluginAccount"));

    // 1000000000 and 10000000000 bytes show as 1 GB and 10 GB, so the footer divides by 1000^3.
    // The badge is empty because the tier could not be read.
    EXPECT_EQ (editor.getFooter().getLabel().getText(), "1 GB / 10 GB");
    EXPECT_EQ (editor.getFooter().getBadgeText(), "");
    // The account still counts as known despite two unreadable members. unlimited stays false,
    // since an object is not true.
    EXPECT_TRUE (rig.processor.controller.storage.accountKnown);
    EXPECT_FALSE (rig.processor.controller.storage.unlimited);
    EXPECT_EQ (rig.processor.controller.storage.bytesUsed, 1000000000);
    EXPECT_EQ (rig.processor.controller.storage.storageLimit, 10000000000);
}
