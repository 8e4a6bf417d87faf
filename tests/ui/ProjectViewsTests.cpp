/*
 * Checks the project picker and the new-project form against a fake service. For the picker it
 * covers the grid's column and hit arithmetic, the parsing of project lists, loading, search,
 * shared cover downloads, the callbacks of the tile and the cards, and failed or refused answers
 * with Try again. For the form it covers the payloads it sends, the checks on empty names, its
 * busy state across a revisit, an answer after cancel, and whether every control can be reached on
 * a small page. ProjectRig signs in an EditorRig and fills one account with two artists and three
 * projects, two of which share a cover address. FormRig adds a NewProjectView on that account
 * scope and records its callbacks. Asynchronous steps are driven by pumping messages until a
 * condition holds.
 */
#include "mixvane/ui/NewProjectView.h"
#include "mixvane/ui/ProjectPickerView.h"
#include "shared/readers/JsonReader.h"
#include "tests/support/FakeVelmoraAccount.h"
#include "tests/support/JsonKeys.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/RefusedAnswers.h"

#include <gtest/gtest.h>

namespace
{
    // Keeps the grid's order, so a whole shown list can be compared to one StringArray.
    juce::StringArray namesOf (const std::vector<Model::ProjectSummary>& projects)
    {
        juce::StringArray names;

        for (const auto& project : projects)
            names.add (project.projectName);

        return names;
    }

    /** A signed-in processor whose service knows one account's projects and artists. */
    struct ProjectRig
    {
        ProjectRig()
        {
            // Signing in comes first, so the picker and form built on this processor's account
            // scope are signed in.
            rig.signIn();
            account->addArtist ({ "a1", "The Lanterns" });
            account->addArtist ({ "a2", "Mira Vale" });
            // Night Drive and Glasshouse point at the same cover address, and Harbour EP has none,
            // which the cover tests depend on.
            account->addProject ({ "a1", "The Lanterns", "p1", "Night Drive", cover, "Member", {} });
            account->addProject ({ "a2", "Mira Vale", "p2", "Glasshouse", cover, "Creative", {} });
            account->addProject ({ "a1", "The Lanterns", "p3", "Harbour EP", "", "Member", {} });
            // Without this default reply the shared cover request would get no picture to decode.
            rig.service.setDefaultReply ("/pictures/cover.png", EditorRig::pictureReply());
        }

        EditorRig rig;
        // Members are built in declaration order, and account and cover both read rig.service, so
        // rig must stay declared first.
        std::shared_ptr<FakeVelmoraAccount> account = FakeVelmoraAccount::attachTo (rig.service);
        juce::String cover = rig.service.getBaseUrl() + "/pictures/cover.png";
    };
} // namespace

//==============================================================================
struct GridCase
{
    // The width given to the grid, and the column count and card width expected for it.
    int width, columns, cardWidth;
};

class ProjectGridLayout : public testing::TestWithParam<GridCase>
{
};

TEST_P (ProjectGridLayout, SharesTheWidthOutInColumnsWithGapsOf16)
{
    std::map<juce::String, juce::Image> covers;
    ProjectPickerView::Grid grid (covers);
    grid.showNewTile = true;
    // Nine projects plus the new-project tile make ten cells.
    grid.shown.resize (9);
    grid.layoutForWidth (GetParam().width);

    // The expected card widths all fit floor((width - 16 * (columns - 1)) / columns). For example,
    // 672 with 5 columns gives (672 - 64) / 5 = 121.6, so 121. Zero width still gives one column
    // of width 0.
    EXPECT_EQ (grid.getColumns(), GetParam().columns);
    EXPECT_EQ (grid.getCardWidth(), GetParam().cardWidth);

    const auto rows = (10 + GetParam().columns - 1) / GetParam().columns;
    // The row pitch is the card width plus 58, and the last row has no gap after it. At 672 there
    // are two rows: 2 * (121 + 58) - 16 = 342.
    EXPECT_EQ (grid.getHeight(), rows * (GetParam().cardWidth + 58) - 16);
    EXPECT_EQ (grid.getWidth(), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P (Widths, ProjectGridLayout,
                          testing::Values (GridCase { 672, 5, 121 }, GridCase { 500, 4, 113 }, GridCase { 100, 1, 100 },
                                           GridCase { 712, 5, 129 }, GridCase { 1552, 12, 114 }, GridCase { 0, 1, 0 }));

TEST (ProjectGrid, TheGapsBetweenCardsHitNoCell)
{
    std::map<juce::String, juce::Image> covers;
    ProjectPickerView::Grid grid (covers);
    grid.showNewTile = true;
    grid.shown.resize (9);
    // At 672 the column pitch is 121 + 16 = 137 and the row pitch is 179.
    grid.layoutForWidth (672);

    EXPECT_EQ (grid.cellAt ({ 0, 0 }), 0);
    EXPECT_EQ (grid.cellAt ({ 120, 162 }), 0);
    // x = 121 is the first pixel of the 16 px gap after card 0, and 137 is where card 1 starts.
    EXPECT_EQ (grid.cellAt ({ 121, 10 }), -1);
    EXPECT_EQ (grid.cellAt ({ 137, 10 }), 1);
    // Each card spans 163 px (179 - 16) in height, so y = 162 is still row 0, y = 170 lies in the
    // gap and row 1 starts at 179.
    EXPECT_EQ (grid.cellAt ({ 10, 170 }), -1);
    EXPECT_EQ (grid.cellAt ({ 10, 179 }), 5);
    // Cell 9 is row 1, column 4, the last of the ten cells. The same column in row 2 hits nothing.
    EXPECT_EQ (grid.cellAt ({ 10 + 137 * 4, 179 + 10 }), 9);
    EXPECT_EQ (grid.cellAt ({ 10 + 137 * 4, 179 * 2 + 10 }), -1);
}

TEST (ProjectList, ReadsEveryElementAndLeavesMissingMembersEmpty)
{
    // The list mixes a numeric projectId, a string element in place of an object, and artists
    // given as an object instead of an array.
    const auto data = JsonReader::read (R"({"projects":[{"projectId":7,"projectName":"A","role":"Creative"},"odd"],)"
                                        R"("artists":{"artistId":"a1"}})");
    const auto projects = Model::parseProjectList (data);
    ASSERT_EQ (projects.size(), 2u);
    // The number 7 is read as the text "7". The string element still becomes an entry, with empty
    // fields.
    EXPECT_EQ (projects[0].projectId, "7");
    EXPECT_EQ (projects[0].projectName, "A");
    EXPECT_TRUE (projects[0].artistName.isEmpty());
    EXPECT_EQ (projects[0].role, "Creative");
    EXPECT_TRUE (projects[1].projectName.isEmpty());
    // Artists that are not an array give an empty artist list, not an error.
    EXPECT_TRUE (Model::parseArtistList (data).empty());
}

//==============================================================================
TEST (ProjectPicker, ListsTheProjectsBehindTheTileAndNarrowsThemBySearch)
{
    ProjectRig rig;
    ProjectPickerView picker (rig.rig.processor.accountScope);
    picker.setVisible (true);
    picker.setSize (712, 460);
    picker.reload();
    // Until the list arrives the status reads the loading sentence and the new-project tile stays
    // hidden.
    EXPECT_EQ (picker.getStatusLabel().getText(), "Loading your projects...");
    EXPECT_FALSE (picker.getGrid().showNewTile);

    ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getProjects().size() == 3; }));
    EXPECT_FALSE (picker.getStatusLabel().isVisible());
    // Once the list arrives, the status hides and the tile shows, with the projects in the order
    // the service lists them.
    EXPECT_TRUE (picker.getGrid().showNewTile);
    EXPECT_EQ (namesOf (picker.getGrid().shown), juce::StringArray ({ "Night Drive", "Glasshouse", "Harbour EP" }));
    EXPECT_EQ (picker.getArtists().size(), 2u);

    // Search trims the text, ignores case and also matches artist names: "LANTERNS" finds both of
    // that artist's projects, while "ar" matches only Harbour. Blank text shows everything, and
    // the tile stays in every case.
    const std::pair<const char*, juce::StringArray> searches[] = {
        { "  LANTERNS ", { "Night Drive", "Harbour EP" } },
        { "glass", { "Glasshouse" } },
        { "ar", { "Harbour EP" } },
        { "   ", { "Night Drive", "Glasshouse", "Harbour EP" } },
        { "nothing like it", {} },
    };

    for (const auto& [text, expected] : searches)
    {
        picker.getSearchField().setText (text, true);
        // The filtering is checked only after pending messages run.
        MessagePump::runPending();
        EXPECT_EQ (namesOf (picker.getGrid().shown), expected) << text;
        EXPECT_TRUE (picker.getGrid().showNewTile);
    }

    // Two projects share one cover: it is downloaded once.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getCovers().begin()->second.isValid(); }));
    EXPECT_EQ (rig.rig.service.getRequestCount ("/pictures/cover.png"), 1);
}

TEST (ProjectPicker, TheTileHandsOverTheArtistsAndACardItsProjectAndCover)
{
    ProjectRig rig;
    ProjectPickerView picker (rig.rig.processor.accountScope);
    picker.setVisible (true);
    picker.setSize (712, 460);

    std::vector<Model::ArtistSummary> handedArtists;
    std::vector<std::pair<Model::ProjectSummary, bool>> chosen;
    picker.onNewProject = [&] (const std::vector<Model::ArtistSummary>& artists) { handedArtists = artists; };
    picker.onProjectChosen = [&] (const Model::ProjectSummary& project, const juce::Image& cover) {
        chosen.push_back ({ project, cover.isValid() });
    };

    picker.reload();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getProjects().size() == 3; }));

    auto& grid = picker.getGrid();
    // Each click goes through cellAt of a card's centre, so it also tests the hit test. Cell 0 is
    // the new-project tile, and cell n is the project at n - 1.
    const auto click = [&grid] (int cell) { grid.clickCell (grid.cellAt (grid.cardBounds (cell).getCentre())); };

    click (0);
    ASSERT_EQ (handedArtists.size(), 2u);
    EXPECT_EQ (handedArtists[1].artistName, "Mira Vale");

    // Harbour EP has an empty cover, so it is chosen with an invalid image.
    click (3); // before its cover could arrive: Harbour EP has none
    ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getCovers().begin()->second.isValid(); }));
    // Glasshouse is chosen after the shared cover arrived, so its image is valid.
    click (2);

    ASSERT_EQ (chosen.size(), 2u);
    EXPECT_EQ (chosen[0].first.projectId, "p3");
    EXPECT_FALSE (chosen[0].second);
    EXPECT_EQ (chosen[1].first.role, "Creative");
    EXPECT_TRUE (chosen[1].second);
}

TEST (ProjectPicker, AFailedListShowsTheSentenceWithTryAgain)
{
    ProjectRig rig;
    // The scripted failure serves only the first request, so the retry below gets the account's
    // three projects.
    rig.rig.service.script ("/functions/pluginListProjects",
                            ServiceTest::jsonReply (500, R"({"error":{"message":"Down."}})"));
    ProjectPickerView picker (rig.rig.processor.accountScope);
    picker.setVisible (true);
    picker.setSize (712, 460);
    picker.reload();

    ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getRetryButton().isVisible(); }));
    // The status shows the message from the service's error body.
    EXPECT_EQ (picker.getStatusLabel().getText(), "Down.");
    EXPECT_FALSE (picker.getGrid().showNewTile);

    picker.getRetryButton().triggerClick();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getProjects().size() == 3; }));
    EXPECT_FALSE (picker.getRetryButton().isVisible());
}

// An answer the reader refuses is a failed list with its sentence and Try again: it is no account without
// projects, whose tile would invite a new project the account may already have.
class ProjectPickerAnswer : public testing::TestWithParam<RefusedAnswers::Case>
{
};

// Rows that the reader accepts list the scripted single project. Refused rows show the general
// sentence and no projects.
TEST_P (ProjectPickerAnswer, ARefusedListFailsWithTryAgain)
{
    ProjectRig rig;
    const auto members = R"("projects":[{"artistId":"a1","artistName":"The Lanterns","projectId":"p1",)"
                         R"("projectName":"Night Drive","cover":"","role":"Member"}],"artists":[])";
    rig.rig.service.script ("/functions/pluginListProjects", RefusedAnswers::reply (GetParam(), members));
    ProjectPickerView picker (rig.rig.processor.accountScope);
    picker.setVisible (true);
    picker.setSize (712, 460);
    picker.reload();
    // Waits until the listing answer has been handled, whichever way it went.
    ASSERT_TRUE (rig.rig.waitForAnswer ("pluginListProjects"));

    if (! GetParam().refused)
    {
        EXPECT_EQ (namesOf (picker.getGrid().shown), juce::StringArray ({ "Night Drive" }));
        EXPECT_TRUE (picker.getGrid().showNewTile);
        EXPECT_FALSE (picker.getRetryButton().isVisible());
        return;
    }

    EXPECT_EQ (picker.getStatusLabel().getText(), "Unexpected answer from Velmora. Try again.");
    EXPECT_TRUE (picker.getRetryButton().isVisible());
    EXPECT_FALSE (picker.getGrid().showNewTile);
    EXPECT_TRUE (picker.getProjects().empty());

    picker.getRetryButton().triggerClick();
    // The retry gets the fake account's three projects, not the scripted answer.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getProjects().size() == 3; }));
    EXPECT_TRUE (picker.getGrid().showNewTile);
}

INSTANTIATE_TEST_SUITE_P (Answers, ProjectPickerAnswer, testing::ValuesIn (RefusedAnswers::cases), NamedAfterCase());

//==============================================================================
namespace
{
    // Member order builds the form after ProjectRig, so the account scope already exists.
    struct FormRig : ProjectRig
    {
        FormRig()
        {
            form.setVisible (true);
            form.setSize (712, 460);
            form.onCreated = [this] (const Model::ProjectSummary& project) { created.push_back (project); };
            form.onProjectsChanged = [this] { ++projectsChanged; };
        }

        juce::var sentPayload (int index = 0)
        {
            // Returns the "data" object of the body of the index-th create request.
            return rig.service.getRequests ("/functions/pluginCreateProject")[(size_t) index].getBodyJson()["data"];
        }

        NewProjectView form { rig.processor.accountScope };
        std::vector<Model::ProjectSummary> created;
        int projectsChanged = 0;
        std::vector<Model::ArtistSummary> artists { { "a1", "The Lanterns", "" }, { "a2", "Mira Vale", "" } };
    };
} // namespace

TEST (NewProject, AnExistingArtistSendsItsIdAndTheCreatedProjectIsAMembersWithoutACover)
{
    FormRig rig;
    rig.form.setArtists (rig.artists);
    // Choosing an existing artist sends its id, and the artist name field is then not sent.
    rig.form.selectArtist (1);
    rig.form.getArtistNameField().setText ("ignored");
    rig.form.getProjectNameField().setText ("  Second Album  ");
    rig.form.create();

    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.created.size() == 1; }));
    const auto payload = rig.sentPayload();
    // Only the trimmed project name and artistID are sent, in that order.
    EXPECT_EQ (jsonKeysOf (payload), juce::StringArray ({ "projectName", "artistID" }));
    EXPECT_EQ (payload["projectName"].toString(), "Second Album");
    EXPECT_EQ (payload["artistID"].toString(), "a2");

    const auto& project = rig.created.front();
    EXPECT_EQ (project.artistName, "Mira Vale");
    EXPECT_EQ (project.projectName, "Second Album");
    EXPECT_TRUE (project.cover.isEmpty());
    // The created summary takes the chosen artist's name, no cover and the role "Member". The list
    // is announced as changed once.
    EXPECT_EQ (project.role, "Member");
    EXPECT_EQ (rig.projectsChanged, 1);
}

TEST (NewProject, ANewArtistSendsItsTrimmedName)
{
    FormRig rig;
    rig.form.setArtists ({});
    // With no artists nothing is selected, and the only button is the new-artist one, with its
    // name field shown.
    EXPECT_EQ (rig.form.getSelected(), -1);
    EXPECT_EQ (rig.form.getArtistButtonCount(), 1);
    EXPECT_EQ (rig.form.getArtistButton (0).getButtonText(), "+ New artist");
    EXPECT_TRUE (rig.form.getArtistNameField().isVisible());

    rig.form.getProjectNameField().setText ("Debut");
    rig.form.getArtistNameField().setText ("  Nova  ");
    rig.form.create();

    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.created.size() == 1; }));
    const auto payload = rig.sentPayload();
    // The new artist goes by trimmed name under newArtistName, never by id.
    EXPECT_EQ (jsonKeysOf (payload), juce::StringArray ({ "projectName", "newArtistName" }));
    EXPECT_EQ (payload["newArtistName"].toString(), "Nova");
    EXPECT_EQ (rig.created.front().artistName, "Nova");
}

TEST (NewProject, EmptyNamesAreRefusedWithoutARequest)
{
    FormRig rig;
    rig.form.setArtists (rig.artists);
    rig.form.getProjectNameField().setText ("   ");
    rig.form.create();
    // The project name is checked first. Only after it passes is an empty new-artist name refused.
    EXPECT_EQ (rig.form.getErrorLabel().getText(), "Give the project a name.");

    rig.form.getProjectNameField().setText ("Debut");
    rig.form.selectArtist (-1);
    rig.form.getArtistNameField().setText (" ");
    rig.form.create();
    EXPECT_EQ (rig.form.getErrorLabel().getText(), "Give the new artist a name.");

    ASSERT_TRUE (rig.rig.settle());
    // Neither refusal reached the service.
    EXPECT_EQ (rig.rig.service.getRequestCount ("/functions/pluginCreateProject"), 0);
}

TEST (NewProject, StaysBusyUntilItsOwnAnswerAcrossAFreshListOfArtists)
{
    FormRig rig;
    // The create answer is held until release, so the form stays mid-request.
    rig.rig.holdNext (
        "pluginCreateProject",
        R"({"result":{"artistId":"a1","artistName":"The Lanterns","projectId":"p9","projectName":"Debut"}})");

    rig.form.setArtists (rig.artists);
    rig.form.getProjectNameField().setText ("Debut");
    rig.form.create();
    EXPECT_TRUE (rig.form.isBusy());
    EXPECT_EQ (rig.form.getCreateButton().getButtonText(), "Creating...");

    // The user leaves and comes back while the request runs: the form cannot send a second one.
    rig.form.setVisible (false);
    rig.form.setVisible (true);
    rig.form.setArtists (rig.artists);
    rig.form.getProjectNameField().setText ("Debut");
    // After hiding and showing, the form is still busy, so the create button stays disabled and
    // this call sends nothing.
    rig.form.create();
    EXPECT_FALSE (rig.form.getCreateButton().isEnabled());

    // Releasing the answer still leaves exactly one create request on record.
    ASSERT_TRUE (rig.rig.release ("/functions/pluginCreateProject"));
    EXPECT_EQ (rig.rig.service.getRequestCount ("/functions/pluginCreateProject"), 1);

    // The form that waited for it takes the answer: the project it created opens, instead of a second one.
    EXPECT_EQ (rig.projectsChanged, 1);
    // The waiting form takes the held answer, so the project it created opens.
    ASSERT_EQ (rig.created.size(), 1u);
    EXPECT_EQ (rig.created.front().projectId, "p9");
    EXPECT_FALSE (rig.form.isBusy());
}

TEST (NewProject, AnAnswerAfterCancelOnlyRefreshesTheList)
{
    FormRig rig;
    auto reply = ServiceTest::jsonReply (200, R"({"result":{"artistId":"a1","projectId":"p9","projectName":"Debut"}})");
    // The hold stops the reply until it is released below, after the form has been hidden.
    reply.hold = std::make_shared<FakeVelmoraService::Hold>();
    rig.rig.service.script ("/functions/pluginCreateProject", reply);

    rig.form.setArtists (rig.artists);
    rig.form.getProjectNameField().setText ("Debut");
    rig.form.create();
    rig.form.setVisible (false);
    reply.hold->release();

    // Once the form is hidden, its answer only refreshes the list: onCreated is never called.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.projectsChanged == 1; }));
    EXPECT_TRUE (rig.created.empty());
}

namespace
{
    /** A control has a size and lies in sight, or in the scrolling part of the view, where the user can
        scroll to it.
    */
    testing::AssertionResult reachable (juce::Component& control, juce::Component& view)
    {
        // A control of zero width or height cannot be reached, wherever it lies.
        if (control.getWidth() <= 0 || control.getHeight() <= 0)
            return testing::AssertionFailure() << "no size: " << control.getBounds().toString();

        if (auto* viewport = control.findParentComponentOfClass<juce::Viewport>())
        {
            auto* content = viewport->getViewedComponent();
            const auto inContent = content->getLocalArea (&control, control.getLocalBounds());
            const auto viewportArea = view.getLocalArea (viewport, viewport->getLocalBounds());

            // Inside a viewport, the viewport must have height and lie wholly within the view, and
            // the control must lie within the scrolled content, so scrolling can bring it into
            // sight.
            if (viewport->getHeight() > 0 && view.getLocalBounds().contains (viewportArea) &&
                content->getLocalBounds().contains (inContent))
                return testing::AssertionSuccess();

            return testing::AssertionFailure() << "outside the scrolling part: " << inContent.toString();
        }

        // Outside any viewport the control must lie wholly within the view's bounds.
        const auto inView = view.getLocalArea (&control, control.getLocalBounds());

        if (view.getLocalBounds().contains (inView))
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << "outside the view: " << inView.toString();
    }
} // namespace

TEST (NewProject, EveryControlCanBeReachedOnTheSmallestPageWithTwentyArtists)
{
    FormRig rig;
    std::vector<Model::ArtistSummary> artists;

    for (int number = 1; number <= 20; ++number)
        artists.push_back ({ "a" + juce::String (number), "Artist number " + juce::String (number), "" });

    // 672x340 is the smallest page this test lays the form out at.
    rig.form.setSize (672, 340);
    rig.form.setArtists (artists);
    // Selecting the new artist shows its name field, and the failed create shows the error label,
    // so every optional control takes part in the layout.
    rig.form.selectArtist (-1);
    rig.form.create();
    ASSERT_EQ (rig.form.getErrorLabel().getText(), "Give the project a name.");

    std::vector<std::pair<juce::String, juce::Component*>> controls {
        { "create", &rig.form.getCreateButton() },
        { "cancel", &rig.form.getCancelButton() },
        { "project name", &rig.form.getProjectNameField() },
        { "artist name", &rig.form.getArtistNameField() },
        { "error", &rig.form.getErrorLabel() },
    };

    // Every artist button counts as well, including the new-artist one.
    for (int index = 0; index < rig.form.getArtistButtonCount(); ++index)
        controls.emplace_back (rig.form.getArtistButton (index).getButtonText(), &rig.form.getArtistButton (index));

    for (const auto& [name, control] : controls)
        EXPECT_TRUE (reachable (*control, rig.form)) << name;
}
