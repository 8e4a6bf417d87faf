/*
 * Tests what the editor does when an answer from the fake service arrives after the user has
 * already moved on. Each test scripts or holds answers on an EditorRig, signs in and opens the
 * editor. It then waits until the held request has reached the service, acts as the user, releases
 * the held answer and checks that the stale answer changed nothing. The cases cover a left
 * project's tracks and cover, the previous account's list, picture and created project, and a
 * cancelled create. A last test checks that project covers load one at a time, only for cards in
 * sight.
 */
#include "tests/support/NamedAfterCase.h"
#include "tests/ui/EditorRig.h"

#include <gtest/gtest.h>

// Answers that the service holds until the test lets them go, so that the user acts before they arrive.
namespace
{
    using Editor = AudioPluginAudioProcessorEditor;

    // The track-list function path; tests wait on it and release the held answer through it.
    const juce::String tracksPath ("/functions/pluginListTracks");
    constexpr int heldAnswerTimeout = 60000; // the client waits for a held answer as long as a test may hold it
    const juce::String coverPath ("/covers/night-drive.png");

    // The project the user opens after leaving; its id p2 is what removeLinkAndOpenDaybreak waits
    // for and what ChangesNothing expects on the target.
    const Model::ProjectSummary daybreak { "a2", "Morning Choir", "p2", "Daybreak", "", "Member" };

    // One track, t5 "Sunrise", which PickedATrackOfTheOtherProject expects on the target after
    // clicking the first row.
    juce::String daybreakTracks()
    {
        return R"({"result":{"project":{"projectName":"Daybreak","artistName":"Morning Choir","projectId":"p2",)"
               R"("artistId":"a2","cover":""},"role":"Member","tracks":[)"
               R"({"title":"Sunrise","versionCount":3,"trackId":"t5"}]}})";
    }

    // An 8x8 picture filled with one colour. The hold, when given, keeps the reply back until the
    // test releases it.
    FakeVelmoraService::Reply pictureOf (juce::Colour colour, std::shared_ptr<FakeVelmoraService::Hold> hold = {})
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        image.clear (image.getBounds(), colour);
        auto reply = FakeVelmoraService::Reply::picture (image);
        reply.hold = std::move (hold);
        return reply;
    }

    juce::Colour colourOf (const juce::Image& image)
    {
        // Reads the centre pixel; an invalid image gives a default Colour, so "no cover" compares
        // equal to juce::Colour().
        return image.isValid() ? image.getPixelAt (4, 4) : juce::Colour();
    }

    /** The restored link to "Harbour Lights" of "Night Drive", whose tracks answer (and cover) the service
        holds; then the user presses Remove Link and opens "Daybreak" in the track picker.
    */
    struct LeftProject
    {
        // Which of the two answers for the old link the service keeps back.
        enum Held
        {
            tracksAnswer,
            cover
        };

        // One answer held at a time, so that a pool thread stays free for the user's own requests.
        explicit LeftProject (Held held)
            : heldPath (held == tracksAnswer ? tracksPath : coverPath)
        {
            // In the tracks case the first track-list answer is held; otherwise it is scripted to
            // come at once, and only the cover waits.
            if (held == tracksAnswer)
                rig.holdNext ("pluginListTracks", EditorRig::tracksAnswer ("Member", EditorRig::twoTracks));
            else
                rig.service.script (
                    tracksPath, ServiceTest::jsonReply (200, EditorRig::tracksAnswer ("Member", EditorRig::twoTracks)));

            // The later track-list answer, meant for the Daybreak request that follows.
            rig.answer ("pluginListTracks", daybreakTracks());
            rig.service.script (coverPath,
                                pictureOf (juce::Colours::orange, held == cover ? rig.holdOf (coverPath) : nullptr));
            rig.signIn();

            auto target = EditorRig::linkedTarget();
            // Points the card's cover at the fake service, so the editor's cover request hits
            // coverPath.
            target.coverUrl = rig.service.getBaseUrl() + coverPath;
            rig.processor.setTarget (target);
            rig.open();
        }

        // Returns false if the held request never reached the service. Otherwise it removes the
        // link, chooses Daybreak and pumps messages for up to 10 s until the track picker shows
        // p2.
        bool removeLinkAndOpenDaybreak()
        {
            if (! rig.waitForHeld (heldPath))
                return false;

            editor().getTrackCard().onRemoveLink();
            editor().getProjectPicker().onProjectChosen (daybreak, {});
            return MessagePump::runUntil ([this] { return editor().getTrackPicker().getProject().projectId == "p2"; },
                                          10000);
        }

        Editor& editor() { return *rig.editor; }

        EditorRig rig { heldAnswerTimeout };
        const juce::String heldPath;
    };
} // namespace

//==============================================================================
struct LeftProjectCase
{
    const char* name;
    // Field order matters: the test list below fills these fields by position.
    std::function<void (Editor&)> act; // what the user does in the other project before the old answer comes
    int page;
    juce::String trackId, trackTitle; // the linked track afterwards, in "Daybreak" ("" and "" for none)
};

class EditorTracksAnswerOfALeftProject : public testing::TestWithParam<LeftProjectCase>
{
};

// The old answer is released only after the user's act, so whatever the act left on the page and
// target must survive it.
TEST_P (EditorTracksAnswerOfALeftProject, ChangesNothing)
{
    LeftProject left (LeftProject::tracksAnswer);
    ASSERT_TRUE (left.removeLinkAndOpenDaybreak());
    GetParam().act (left.editor());

    ASSERT_TRUE (left.rig.release (tracksPath));

    const auto target = left.rig.processor.getTarget();
    EXPECT_EQ (left.editor().getPage(), GetParam().page);
    EXPECT_EQ (target.trackId, GetParam().trackId);
    EXPECT_EQ (target.trackTitle, GetParam().trackTitle);
    // An empty expected title means no link, so the project id must be empty too; otherwise the
    // link belongs to Daybreak.
    EXPECT_EQ (target.projectId, GetParam().trackTitle.isEmpty() ? "" : "p2");
}

// The third case names a new track with the left project's linked title; it must stay in Daybreak
// without any id from the old answer.
INSTANTIATE_TEST_SUITE_P (
    UserActions, EditorTracksAnswerOfALeftProject,
    testing::Values (LeftProjectCase { "StillChoosingInTheTrackPicker", [] (Editor&) {}, Editor::tracksPage, "", "" },
                     LeftProjectCase { "PickedATrackOfTheOtherProject",
                                       [] (Editor& editor) { editor.getTrackPicker().getList().onTrackClicked (0); },
                                       Editor::mainPage, "t5", "Sunrise" },
                     LeftProjectCase { "NamedANewTrackLikeOneOfTheLeftProject",
                                       [] (Editor& editor)
                                       {
                                           auto& picker = editor.getTrackPicker();
                                           picker.onNewTrack (picker.getProject(), "Harbour Lights", {});
                                       },
                                       Editor::mainPage, "", "Harbour Lights" }),
    NamedAfterCase());

//==============================================================================
TEST (EditorCardCover, ACoverOfTheLeftProjectNeverReachesTheCard)
{
    // With or without a cover picked with the track, the held orange cover must never appear on
    // the card.
    for (const auto pickedWithCover : { true, false })
    {
        LeftProject left (LeftProject::cover);
        ASSERT_TRUE (left.removeLinkAndOpenDaybreak());

        juce::Image green (juce::Image::ARGB, 8, 8, true);
        green.clear (green.getBounds(), juce::Colours::green);
        auto& picker = left.editor().getTrackPicker();
        picker.onTrackChosen (picker.getProject(), 0, pickedWithCover ? green : juce::Image());

        ASSERT_TRUE (left.rig.release (coverPath));
        // Green when the pick came with a cover, an invalid colour otherwise, and never orange.
        EXPECT_EQ (colourOf (left.editor().getTrackCard().getCover()),
                   pickedWithCover ? juce::Colours::green : juce::Colour())
            << pickedWithCover;
    }
}

//==============================================================================
namespace
{
    const juce::String listPath ("/functions/pluginListProjects");

    // Builds a list answer with one project and one artist. The names go into the JSON unescaped,
    // so they must not contain double quotes.
    juce::String projectList (const char* projectName, const char* artistName)
    {
        return juce::String (R"({"result":{"projects":[{"artistId":"ax","artistName":")") + artistName +
               R"(","projectId":"px","projectName":")" + projectName + R"(","cover":"","role":"Member"}],)" +
               R"("artists":[{"artistId":"ax","artistName":")" + artistName + R"("}]}})";
    }

    // Copies the rig's signed-in session and changes uid, name and refresh token, so it is plainly
    // a different account.
    AccountSession graceHopper (const EditorRig& rig)
    {
        auto session = rig.signedInSession();
        session.uid = "u2";
        session.userName = "Grace Hopper";
        session.refreshToken = "refresh-token-2";
        return session;
    }

    /** Ada signs out while an answer she asked for is held, and Grace signs in. */
    void signOutAndInAsGrace (EditorRig& rig)
    {
        // Both steps run before any message is pumped, so the held answer can only arrive after
        // the account changed.
        rig.editor->getHeader().onSignOut();
        rig.editor->getLoginView().onSignedIn (graceHopper (rig));
    }

    // Projects first, then artists, the order the expected list at the end of the test uses.
    juce::StringArray projectNames (const ProjectPickerView& picker)
    {
        juce::StringArray names;

        for (const auto& project : picker.getProjects())
            names.add (project.projectName);

        for (const auto& artist : picker.getArtists())
            names.add (artist.artistName);

        return names;
    }
} // namespace

TEST (EditorAccountChange, TheProjectListOfThePreviousAccountNeverReachesTheNext)
{
    // A successful list and a 503 error, both from Ada's request; neither text may show for Grace.
    const std::pair<const char*, int> heldAnswers[] = {
        { "A private project", 200 },
        { "Velmora is busy. Try again in a minute.", 503 },
    };

    for (const auto& [text, status] : heldAnswers)
    {
        EditorRig rig { heldAnswerTimeout };
        rig.holdNext ("pluginListProjects",
                      status == 200 ? projectList (text, "Ada's band")
                                    : juce::String (R"({"error":{"message":")") + text + "\"}}",
                      status);
        rig.answer ("pluginListProjects", projectList ("Daylight", "Grace's band"));
        rig.signIn();
        auto& editor = rig.open();
        auto& picker = editor.getProjectPicker();
        ASSERT_TRUE (rig.waitForHeld (listPath));

        signOutAndInAsGrace (rig);
        // Waits for Grace's own list before releasing, so Ada's answer arrives last and is the one
        // that must be dropped.
        ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getProjects().size() == 1; }, 10000));
        ASSERT_TRUE (rig.release (listPath));

        EXPECT_EQ (projectNames (picker), juce::StringArray ({ "Daylight", "Grace's band" })) << text;
        // Hidden, so the 503 message from Ada's request never shows as Grace's status.
        EXPECT_FALSE (picker.getStatusLabel().isVisible()) << text;
        EXPECT_EQ (picker.getGrid().shown.size(), 1u) << text;
    }
}

TEST (EditorAccountChange, ThePictureOfThePreviousAccountNeverReachesTheNext)
{
    EditorRig rig { heldAnswerTimeout };
    auto ada = rig.signedInSession();
    ada.profilePictureUrl = rig.service.getBaseUrl() + "/pictures/ada.png";
    rig.service.script ("/pictures/ada.png", pictureOf (juce::Colours::orange, rig.holdOf ("/pictures/ada.png")));
    // Sets the session directly instead of calling signIn, so the session carries the held picture
    // URL.
    rig.processor.session = ada;
    auto& editor = rig.open();
    ASSERT_TRUE (rig.waitForHeld ("/pictures/ada.png"));

    signOutAndInAsGrace (rig);
    ASSERT_TRUE (rig.release ("/pictures/ada.png"));

    EXPECT_EQ (rig.processor.session.uid, "u2");
    EXPECT_FALSE (rig.processor.session.picture.isValid());
    EXPECT_FALSE (editor.getHeader().getPicture().isValid());
}

TEST (EditorAccountChange, AProjectCreatedByThePreviousAccountNeverReachesTheNext)
{
    EditorRig rig { heldAnswerTimeout };
    rig.holdNext ("pluginCreateProject",
                  R"({"result":{"artistId":"a1","artistName":"Ada's band","projectId":"p9","projectName":"Debut"}})");
    rig.signIn();
    auto& editor = rig.open();
    auto& form = editor.getNewProjectView();
    editor.getProjectPicker().onNewProject ({ { "a1", "Ada's band", "" } });
    form.getProjectNameField().setText ("Debut");
    form.create();
    ASSERT_TRUE (rig.waitForHeld ("/functions/pluginCreateProject"));

    signOutAndInAsGrace (rig);
    // Grace opens the form for her own artist while Ada's create is still held; the button must
    // not show Ada's pending create.
    editor.getProjectPicker().onNewProject ({ { "a7", "Grace's band", "" } });
    EXPECT_TRUE (form.getCreateButton().isEnabled());
    EXPECT_EQ (form.getCreateButton().getButtonText(), "Create project");

    ASSERT_TRUE (rig.release ("/functions/pluginCreateProject"));
    // The released create must not navigate Grace away from her form.
    EXPECT_EQ (editor.getPage(), Editor::newProjectPage);
    EXPECT_TRUE (form.getCreateButton().isEnabled());
}

TEST (EditorNewProject, TheAnswerOfACreateLeftAndOpenedAgainOpensTheProjectInsteadOfASecondOne)
{
    EditorRig rig { heldAnswerTimeout };
    rig.holdNext ("pluginCreateProject",
                  R"({"result":{"artistId":"a1","artistName":"Nova","projectId":"p9","projectName":"Debut"}})");
    rig.answer ("pluginListTracks", R"({"result":{"project":{"projectId":"p9","artistId":"a1"},"tracks":[]}})");
    rig.signIn();
    auto& editor = rig.open();
    auto& form = editor.getNewProjectView();
    const std::vector<Model::ArtistSummary> artists { { "a1", "Nova", "" } };

    editor.getProjectPicker().onNewProject (artists);
    form.getProjectNameField().setText ("Debut");
    form.create();
    ASSERT_TRUE (rig.waitForHeld ("/functions/pluginCreateProject"));
    // Cancel takes the user back to the projects page while the create is still held.
    form.getCancelButton().triggerClick();
    MessagePump::runPending();
    ASSERT_EQ (editor.getPage(), Editor::projectsPage);

    // Back in the form, the user types the same name: the form still waits for the first answer.
    editor.getProjectPicker().onNewProject (artists);
    form.getProjectNameField().setText ("Debut");
    form.create();
    // The second create sends nothing new: the button still shows the first request as pending.
    EXPECT_EQ (form.getCreateButton().getButtonText(), "Creating...");

    ASSERT_TRUE (rig.release ("/functions/pluginCreateProject"));
    // Releasing opens the project the held create made and lists its tracks, and the count check
    // confirms only one create was sent.
    EXPECT_EQ (editor.getPage(), Editor::tracksPage);
    ASSERT_TRUE (rig.service.waitForRequestCount ("/functions/pluginListTracks", 1, 10000));
    EXPECT_EQ (
        rig.service.getRequests ("/functions/pluginListTracks").back().getBodyJson()["data"]["projectId"].toString(),
        "p9");
    EXPECT_EQ (rig.service.getRequestCount ("/functions/pluginCreateProject"), 1);
}

//==============================================================================
TEST (EditorProjectCovers, OneCoverAtATimeOnlyForCardsInSightSoThatAClickNeverWaits)
{
    EditorRig rig { heldAnswerTimeout };
    const juce::String path ("/covers/cover.png");
    juce::String projects;

    // Forty projects whose covers share one path and differ only in query n, so every cover
    // request is held by one hold and counted on one path.
    for (int number = 0; number < 40; ++number)
        projects << (number > 0 ? "," : "") << R"({"artistId":"a1","artistName":"The Lanterns","projectId":"px)"
                 << number << R"(","projectName":"Project )" << number << R"(","cover":")" << rig.service.getBaseUrl()
                 << path << "?n=" << number << R"(","role":"Member"})";

    rig.answer ("pluginListProjects", R"({"result":{"projects":[)" + projects + R"(],"artists":[]}})");
    // The click below opens the fifth project: the grid's first cell is the new-project tile.
    rig.answer ("pluginListTracks", EditorRig::tracksAnswer ("Member", EditorRig::twoTracks, "px4"));
    // A default reply, so every cover request is held, not just the first.
    rig.service.setDefaultReply (path, pictureOf (juce::Colours::orange, rig.holdOf (path)));
    rig.signIn();
    auto& editor = rig.open();
    auto& picker = editor.getProjectPicker();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getProjects().size() == 40; }, 10000));
    ASSERT_TRUE (rig.waitForHeld (path));
    // Only one cover is requested while the first is held.
    EXPECT_EQ (picker.getCovers().size(), 1u);

    // The user's click goes out at once, whatever the covers do.
    picker.getGrid().clickCell (5);
    ASSERT_EQ (editor.getPage(), Editor::tracksPage);
    ASSERT_TRUE (
        MessagePump::runUntil ([&] { return editor.getTrackPicker().getProject().tracks.size() == 2; }, 10000));

    // A page left asks for no more covers.
    ASSERT_TRUE (rig.release (path));
    // After the page is left, no pool job remains and the single held cover was the only cover
    // request.
    EXPECT_EQ (rig.processor.pool.getNumJobs(), 0);
    EXPECT_EQ (rig.service.getRequestCount (path), 1);

    // Back on the list, the covers of the cards in sight follow one by one, and no others.
    editor.getTrackPicker().onBack();
    int inSight = 0;

    // Cell 0 is the new-project tile; counts the cards whose bounds meet the visible area.
    for (int cell = 1; cell < picker.getGrid().getCellCount(); ++cell)
        if (picker.getGrid().cardBounds (cell).intersects (picker.getViewport().getViewArea()))
            ++inSight;

    // Makes the count meaningful: more than one card in sight, but not all forty.
    ASSERT_GT (inSight, 1);
    ASSERT_LT (inSight, 40);

    // Each round sees exactly one held request, releases it and stops once the pool has no jobs
    // left.
    while (rig.waitForHeld (path))
    {
        EXPECT_EQ (rig.holdOf (path)->getHeldCount(), 1);
        ASSERT_TRUE (rig.release (path));

        if (rig.processor.pool.getNumJobs() == 0)
            break;
    }

    EXPECT_EQ (rig.service.getRequestCount (path), inSight);

    // Scrolling brings the next cards' covers.
    picker.getViewport().setViewPosition (0, picker.getGrid().getHeight());
    ASSERT_TRUE (rig.waitForHeld (path));
    EXPECT_EQ (rig.service.getRequestCount (path), inSight + 1);
}
