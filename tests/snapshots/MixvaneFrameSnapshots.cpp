/*
 * Renders the main window's sign-in, project, main and update pages and saves pictures of them at
 * three sizes, using answers from the fake service and a fake account. Each test scripts answers
 * or sets the processor's session and target before opening the editor. It then waits on a
 * condition that says the page has settled, and saves. The picker fixture derives from the frame
 * fixture and adds artists, projects and a cover picture in `SetUp`. Its tests drive the grid, the
 * forms and the track list directly.
 */
#include "tests/support/Snapshot.h"
#include "tests/support/FakeVelmoraAccount.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/RefusedAnswers.h"

#include <gtest/gtest.h>

namespace
{
    using Editor = AudioPluginAudioProcessorEditor;

    struct WindowSize
    {
        int width, height;
    };

    constexpr WindowSize sizes[] = { { 720, 480 }, { 760, 600 }, { 1600, 1100 } };

    /** The Mixvane window in one state, at each of its three sizes, with the fake service's answers. */
    class MixvaneFrameSnapshot : public testing::Test
    {
    protected:
        // Used by the storage tests to set used bytes and the limit that the footer shows.
        void answerAccount (const char* tier, juce::int64 used, juce::int64 limit, bool unlimited = false)
        {
            rig.answer ("pluginAccount", EditorRig::accountAnswer (tier, used, limit, unlimited));
        }

        void answerUpdate (const char* minimum, const char* latest)
        {
            rig.answer ("pluginUpdateInfo", EditorRig::updateAnswer (minimum, latest));
        }

        // Stores a signed-in session on the processor directly instead of going through the login
        // flow. The optional picture URL points at the fake service, so the header can download
        // it.
        void signIn (bool withPicture = false)
        {
            auto session = rig.signedInSession();

            if (withPicture)
                session.profilePictureUrl = rig.service.getBaseUrl() + "/pictures/avatar.png";

            rig.processor.session = session;
        }

        void link() { rig.processor.setTarget (EditorRig::linkedTarget()); }

        /** Opens the window, lets every answer arrive, and saves it at each size. */
        void save (const juce::String& state, const std::function<bool (Editor&)>& settled)
        {
            auto& editor = rig.open();
            ASSERT_TRUE (MessagePump::runUntil ([&] { return settled (editor); })) << state;

            for (const auto& size : sizes)
            {
                editor.setSize (size.width, size.height);
                const auto sizeName = juce::String (size.width) + "x" + juce::String (size.height);
                Snapshot::save (editor, "mixvane-" + state + "-" + sizeName);
            }
        }

        static bool footerLoaded (Editor& editor) { return editor.getAccount().isKnown(); }

        // Both checks are needed: the login view can be in a matching state while a different page
        // is shown.
        static bool loginIn (Editor& editor, int state)
        {
            return editor.getPage() == Editor::signInPage && editor.getLoginView().getState() == state;
        }

        /** The linked project of EditorRig, with its tracks, known to the account. */
        std::shared_ptr<FakeVelmoraAccount> attachAccount()
        {
            auto attached = FakeVelmoraAccount::attachTo (rig.service);
            auto project = FakeVelmoraAccount::nightDrive();
            project.tracks.push_back (
                R"json({"title":"Harbour Lights (Instrumental)","versionCount":0,"trackId":"t3"})json");
            project.tracks.push_back (
                R"json({"title":"A track whose title is far too long to fit on one line of the list",)json"
                R"json("versionCount":2,"trackId":"t4"})json");
            attached->addProject (project);
            return attached;
        }

        EditorRig rig;
        // Declared after `rig`, so the service exists when this initializer attaches the account
        // at fixture construction.
        std::shared_ptr<FakeVelmoraAccount> account = attachAccount();
    };
} // namespace

TEST_F (MixvaneFrameSnapshot, SignIn)
{
    save ("0-sign-in", [] (Editor& editor) { return loginIn (editor, LoginView::codeShown); });
}

TEST_F (MixvaneFrameSnapshot, SignInClaimed)
{
    auto& editor = rig.open();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return loginIn (editor, LoginView::codeShown); }));
    // Claims the link code the window is showing, as if the user confirmed it elsewhere, and gives
    // the account a picture on the fake service.
    account->claimNewestLink ("Grace Hopper", rig.service.getBaseUrl() + "/pictures/avatar.png");
    // The login view's timer is driven by hand. The wait that follows covers the picture download
    // the claim starts.
    editor.getLoginView().timerCallback();
    editor.getLoginView().timerCallback();

    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getLoginView().getPicture().isValid(); }));

    for (const auto& size : sizes)
    {
        editor.setSize (size.width, size.height);
        Snapshot::save (editor,
                        "mixvane-0-sign-in-claimed-" + juce::String (size.width) + "x" + juce::String (size.height));
    }
}

TEST_F (MixvaneFrameSnapshot, SignInClaimedWithoutAPicture)
{
    auto& editor = rig.open();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return loginIn (editor, LoginView::codeShown); }));
    account->claimNewestLink ("grace");
    editor.getLoginView().timerCallback();
    editor.getLoginView().timerCallback();

    // Without a picture the view goes to its account confirmation, and only the middle size is
    // saved.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return loginIn (editor, LoginView::confirmAccount); }));
    Snapshot::save (editor, "mixvane-0-sign-in-claimed-initial-760x600");
}

TEST_F (MixvaneFrameSnapshot, SignInFailed)
{
    // The link start fails, so the sign-in page settles on its failed state instead of showing a
    // code.
    rig.service.script ("/functions/pluginLinkStart", ServiceTest::jsonReply (500, "{}"));
    save ("0-sign-in-failed", [] (Editor& editor) { return loginIn (editor, LoginView::failed); });
}

TEST_F (MixvaneFrameSnapshot, Projects)
{
    signIn();
    save ("1-projects", footerLoaded);
}

TEST_F (MixvaneFrameSnapshot, MainPageWithAPicture)
{
    signIn (true);
    link();
    save ("4-main",
          [] (Editor& editor)
          {
              const auto tracksLoaded = editor.getProject().tracks.size() > 1;
              return footerLoaded (editor) && tracksLoaded && editor.getHeader().getPicture().isValid();
          });
}

TEST_F (MixvaneFrameSnapshot, StorageWarningOnAFreeAccount)
{
    // 820,000,000 of 1,000,000,000 bytes is 82% used, the figure in the state name.
    answerAccount ("free", 820000000, 1000000000);
    signIn();
    link();
    save ("4-main-storage-82-free", footerLoaded);
}

TEST_F (MixvaneFrameSnapshot, StorageFull)
{
    // 97,000,000,000 of 100,000,000,000 is 97% used.
    answerAccount ("pro", 97000000000, 100000000000);
    signIn();
    link();
    save ("4-main-storage-97", footerLoaded);
}

TEST_F (MixvaneFrameSnapshot, UnlimitedStorage)
{
    // The limit is 0 and the unlimited flag is set, so the footer shows unlimited storage with a
    // large used figure.
    answerAccount ("studio", 1234567890123, 0, true);
    signIn();
    save ("1-projects-unlimited", footerLoaded);
}

TEST_F (MixvaneFrameSnapshot, StorageOfAnAnswerWithoutATier)
{
    // Here `tier` and `unlimited` arrive as objects rather than a string and a boolean. The used
    // 3.4 GB of a 10 GB limit is 34%.
    rig.answer ("pluginAccount",
                R"({"result":{"tier":{"name":"pro"},"bytesUsed":3400000000,"storageLimit":10000000000,)"
                R"("unlimited":{"yes":true}}})");
    signIn();
    link();
    save ("4-main-storage-without-tier", footerLoaded);
}

TEST_F (MixvaneFrameSnapshot, UpdateAvailable)
{
    // The update button's visibility is the signal that the update answer has been applied.
    answerUpdate ("0.9", "1.2.0");
    signIn();
    link();
    save ("4-main-update-available",
          [] (Editor& editor) { return footerLoaded (editor) && editor.getHeader().getUpdateButton().isVisible(); });
}

TEST_F (MixvaneFrameSnapshot, UpdateAvailableWhileSignedOut)
{
    // Nothing is signed in, so the button is awaited on the sign-in page.
    answerUpdate ("0.9", "1.2.0");
    save ("0-sign-in-update-available",
          [] (Editor& editor) { return editor.getHeader().getUpdateButton().isVisible(); });
}

TEST_F (MixvaneFrameSnapshot, UpdateRequired)
{
    // Only the minimum differs from UpdateAvailable, and the wait is for the update-required view
    // instead of the button.
    answerUpdate ("1.1.0", "1.2.0");
    signIn();
    link();
    save ("update-required", [] (Editor& editor) { return editor.getUpdateRequiredView().isVisible(); });
}

//==============================================================================
namespace
{
    /** The pages that pick and create projects and tracks, with an account that has some of each. */
    class MixvanePickerSnapshot : public MixvaneFrameSnapshot
    {
    protected:
        // Runs after the fixture constructor, so `account` is already attached when these artists
        // and projects are added.
        void SetUp() override
        {
            const auto cover = rig.service.getBaseUrl() + "/pictures/cover.png";
            // A 64 × 64 gradient stands in for the cover. It is served as the default reply for
            // the cover path, so every request for it succeeds.
            juce::Image picture (juce::Image::RGB, 64, 64, true);
            juce::Graphics g (picture);
            g.setGradientFill ({ juce::Colours::darkslateblue, 0, 0, juce::Colours::orange, 64, 64, false });
            g.fillAll();
            rig.service.setDefaultReply ("/pictures/cover.png", FakeVelmoraService::Reply::picture (picture));

            account->addArtist ({ "a1", "The Lanterns" });
            account->addArtist ({ "a2", "Mira Vale" });
            account->addArtist ({ "a3", "Orchestra of the Long Name Society" });
            // Only this project has a cover URL. The others pass an empty one and show no picture.
            account->addProject ({ "a2", "Mira Vale", "p2", "Glasshouse", cover, "Creative", {} });
            account->addProject ({ "a1", "The Lanterns", "p3", "Empty EP", "", "Member", {} });

            // Five projects under one long-named artist, with ids built as "px" plus the title.
            for (const auto* name :
                 { "Bright Lines", "Undertow", "Kestrel", "Slow Motion Summer Anthems Vol. 2", "Ash" })
                account->addProject (
                    { "a3", "Orchestra of the Long Name Society", juce::String ("px") + name, name, "", "Member", {} });

            signIn();
        }

        // Exactly one loaded, valid cover is required, which matches the one project given a cover
        // URL in `SetUp`.
        static bool projectsListed (Editor& editor)
        {
            return footerLoaded (editor) && editor.getProjectPicker().getGrid().showNewTile &&
                   editor.getProjectPicker().getCovers().size() == 1 &&
                   editor.getProjectPicker().getCovers().begin()->second.isValid();
        }

        /** Saves the open window at each size. */
        void saveAtEverySize (Editor& editor, const juce::String& state)
        {
            for (const auto& size : sizes)
            {
                editor.setSize (size.width, size.height);
                Snapshot::save (editor, "mixvane-" + state + "-" + juce::String (size.width) + "x" +
                                            juce::String (size.height));
            }
        }
    };
} // namespace

TEST_F (MixvanePickerSnapshot, ProjectsWithAndWithoutCovers)
{
    save ("1-projects-grid", projectsListed);
}

TEST_F (MixvanePickerSnapshot, ProjectsSearchedAndHovered)
{
    auto& editor = rig.open();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return projectsListed (editor); }));
    auto& picker = editor.getProjectPicker();
    // `runPending` then lets the search filter the grid before the hover is sent.
    picker.getSearchField().setText ("lantern", true);
    MessagePump::runPending();
    // A synthetic mouse move at the centre of card 1 gives that card its hover look in the
    // picture.
    picker.getGrid().mouseMove (juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), picker.getGrid().cardBounds (1).getCentre().toFloat(), {},
        1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &picker.getGrid(), &picker.getGrid(), juce::Time(),
        picker.getGrid().cardBounds (1).getCentre().toFloat(), juce::Time(), 1, false));
    saveAtEverySize (editor, "1-projects-searched");
}

TEST_F (MixvanePickerSnapshot, ProjectsFailed)
{
    rig.service.script (
        "/functions/pluginListProjects",
        ServiceTest::jsonReply (503, R"({"error":{"message":"Velmora is busy. Try again in a minute."}})"));
    save ("1-projects-failed", [] (Editor& editor)
          { return footerLoaded (editor) && editor.getProjectPicker().getRetryButton().isVisible(); });
}

TEST_F (MixvanePickerSnapshot, ProjectsRefused)
{
    // The answer built by `RefusedAnswers` is expected to be refused, so the picker ends up with
    // its retry button, as in the 503 case.
    rig.service.script ("/functions/pluginListProjects",
                        RefusedAnswers::reply (RefusedAnswers::anInvalidUtf8Byte, R"("projects":[],"artists":[])"));
    save ("1-projects-refused", [] (Editor& editor)
          { return footerLoaded (editor) && editor.getProjectPicker().getRetryButton().isVisible(); });
}

TEST_F (MixvanePickerSnapshot, NewProjectForms)
{
    auto& editor = rig.open();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return projectsListed (editor); }));
    // Cell 0 opens the new-project page, which the assert below confirms.
    editor.getProjectPicker().getGrid().clickCell (0);
    ASSERT_EQ (editor.getPage(), Editor::newProjectPage);
    saveAtEverySize (editor, "2-new-project");

    auto& form = editor.getNewProjectView();
    // Index -1 with a project name and then `create` leaves the form in the state saved as the
    // new-artist error.
    form.selectArtist (-1);
    form.getProjectNameField().setText ("Second Album");
    form.create();
    saveAtEverySize (editor, "2-new-project-new-artist-error");
}

TEST_F (MixvanePickerSnapshot, NewProjectFormWithTwentyArtists)
{
    auto& editor = rig.open();
    // This wait allows 10000 for the listing.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return projectsListed (editor); }, 10000));

    std::vector<Model::ArtistSummary> artists;

    for (int number = 1; number <= 20; ++number)
        artists.push_back ({ "a" + juce::String (number), "Artist number " + juce::String (number), "" });

    // Calls the picker's callback with twenty made-up artists instead of ones from the account.
    editor.getProjectPicker().onNewProject (artists);
    ASSERT_EQ (editor.getPage(), Editor::newProjectPage);
    saveAtEverySize (editor, "2-new-project-20-artists");

    // The smallest page, 672 x 340, scrolled down to the new artist's name and the error line.
    auto& form = editor.getNewProjectView();
    editor.setSize (720, 480);
    // The click and the pending messages let the form scroll before `create` adds the error line.
    form.getArtistButton (20).triggerClick();
    MessagePump::runPending();
    form.create();
    Snapshot::save (editor, "mixvane-2-new-project-20-artists-scrolled-720x480");
}

TEST_F (MixvanePickerSnapshot, Tracks)
{
    auto& editor = rig.open();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return projectsListed (editor); }));
    // Cell 1 opens the linked project, whose four tracks the wait below counts.
    editor.getProjectPicker().getGrid().clickCell (1);
    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getTrackPicker().getList().tracks.size() == 4; }));
    // Row 1 is given the hover look.
    editor.getTrackPicker().getList().setHoverIndex (1);
    saveAtEverySize (editor, "3-tracks");

    editor.getTrackPicker().showNewTrackEditor (true, "Harbour Lights (Live)");
    saveAtEverySize (editor, "3-tracks-new-track");
}

TEST_F (MixvanePickerSnapshot, TracksWithVersionCountsOutOfRange)
{
    // The version counts are 1e300, 7.5 and 3, to picture how the list shows counts that are too
    // large or not whole.
    account->addProject ({ "a1",
                           "The Lanterns",
                           "p4",
                           "Odd Counts",
                           "",
                           "Member",
                           { R"json({"title":"Far Too Many","versionCount":1e300,"trackId":"t8"})json",
                             R"json({"title":"Half A Version","versionCount":7.5,"trackId":"t9"})json",
                             R"json({"title":"Three","versionCount":3,"trackId":"t10"})json" } });
    auto& editor = rig.open();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return projectsListed (editor); }));
    // Chooses the project directly, bypassing the grid, because the wait above settles on the grid
    // as it was before this project was added.
    editor.getProjectPicker().onProjectChosen ({ "a1", "The Lanterns", "p4", "Odd Counts", "", "Member" }, {});
    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getTrackPicker().getList().tracks.size() == 3; }));
    saveAtEverySize (editor, "3-tracks-counts-out-of-range");

    // Row 0 is the 1e300 track, so the main page is pictured with that count.
    editor.getTrackPicker().getList().onTrackClicked (0);
    ASSERT_EQ (editor.getPage(), Editor::mainPage);
    saveAtEverySize (editor, "4-main-count-out-of-range");
}

TEST_F (MixvanePickerSnapshot, TracksOfAnEmptyProject)
{
    auto& editor = rig.open();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return projectsListed (editor); }));
    // Cell 3 opens a project with no tracks, and the track picker goes straight into creating one.
    editor.getProjectPicker().getGrid().clickCell (3);
    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getTrackPicker().isCreating(); }));
    saveAtEverySize (editor, "3-tracks-empty");
}

TEST_F (MixvanePickerSnapshot, CardWithItsMenuOpen)
{
    auto& editor = rig.open();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return projectsListed (editor); }));
    editor.getProjectPicker().getGrid().clickCell (1);
    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getTrackPicker().getList().tracks.size() == 4; }));
    editor.getTrackPicker().getList().onTrackClicked (1);
    ASSERT_EQ (editor.getPage(), Editor::mainPage);
    saveAtEverySize (editor, "4-main-card");

    auto& card = editor.getTrackCard();
    // Shown inside the window, so that the picture holds it.
    card.buildTrackMenu (card.versionNameSuggestions())
        .showMenuAsync (
            juce::PopupMenu::Options().withTargetComponent (&card.getChangeButton()).withParentComponent (&editor));
    // `showMenuAsync` opens the menu only after pending messages run.
    MessagePump::runPending();
    editor.setSize (760, 600);
    Snapshot::save (editor, "mixvane-4-main-card-menu-760x600");
    // The menu is dismissed and the dismissal processed before the next step, so no menu is still
    // open for the following picture.
    juce::PopupMenu::dismissAllActiveMenus();
    MessagePump::runPending();

    // Calls the menu handler directly with the other-name item, as if that item had been picked.
    card.menuItemChosen (TrackCard::otherNameItem, {}, {});
    editor.setSize (760, 600);
    Snapshot::save (editor, "mixvane-4-main-card-other-name-760x600");
}

// A host that maximises the window beyond the largest page: the page centred on the editor's background.
TEST_F (MixvaneFrameSnapshot, MainPageMaximised)
{
    signIn (true);
    link();
    auto& editor = rig.open();
    ASSERT_TRUE (
        MessagePump::runUntil ([&] { return footerLoaded (editor) && editor.getProject().tracks.size() > 1; }));

    // This size is wider and taller than the largest entry in `sizes`.
    editor.setSize (1920, 1052);
    Snapshot::save (editor, "mixvane-4-main-maximised-1920x1052");
}
