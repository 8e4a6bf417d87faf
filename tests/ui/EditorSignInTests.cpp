/*
 * Tests that drive the Mixvane editor from the sign-in page onward, using an EditorRig whose fake
 * service also has a FakeVelmoraAccount attached. The account stands in for the phone that claims
 * the code the login view shows. Each test reads the editor's current page and pumps the message
 * thread until an expected page or state appears. The tests cover confirming an account and
 * finding its stored session again, signing out and getting a fresh code, and the full path from a
 * signed-out editor through the project and track pickers to a linked track.
 */
#include "tests/support/FakeVelmoraAccount.h"
#include "tests/ui/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
    using Editor = AudioPluginAudioProcessorEditor;
} // namespace

// The session stored on confirm must be found both by a fresh editor on the same processor and by
// a second processor built from the rig's environment, settings and credential store.
TEST (EditorSignIn, ConfirmStoresTheSessionThatANewEditorAndAReopenedProjectFind)
{
    EditorRig rig;
    const auto account = FakeVelmoraAccount::attachTo (rig.service);
    account->serviceTime = rig.environment.clock.currentTimeMillis();
    auto& editor = rig.open();
    auto& login = editor.getLoginView();

    ASSERT_EQ (editor.getPage(), Editor::signInPage);
    // The login timer polls for the code's claim; claimShownCode drives its callback by hand
    // instead of waiting for it.
    ASSERT_TRUE (login.isTimerRunning());
    ASSERT_TRUE (rig.claimShownCode (*account));

    login.getConfirmButton().triggerClick();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getPage() == Editor::projectsPage; }));
    EXPECT_FALSE (login.isTimerRunning());
    EXPECT_EQ (editor.getHeader().getNameLabel().getText(), "Grace Hopper");
    EXPECT_TRUE (ServiceTest::sameToken (rig.processor.session.refreshToken, FakeVelmoraAccount::refreshToken));

    const auto stored = rig.processor.sessionStore.loadSession();
    ASSERT_TRUE (stored.has_value());
    // The uid and name come from the fake account's claim, not from the rig's SignedInSession,
    // because signIn was never called here.
    EXPECT_EQ (stored->uid, "uid-linked");
    EXPECT_EQ (stored->userName, "Grace Hopper");

    // A new window of the same instance, then another instance (the project reopened), find it.
    rig.editor.reset();
    EXPECT_EQ (rig.open().getPage(), Editor::projectsPage);
    rig.editor.reset();

    // Only the credential store and settings are shared with the first processor, so the session
    // can only reach it through the store.
    AudioPluginAudioProcessor reopened { rig.environment, rig.settings, rig.credentials };
    {
        Editor reopenedEditor (reopened);
        EXPECT_EQ (reopenedEditor.getPage(), Editor::projectsPage);
        EXPECT_EQ (reopened.session.userName, "Grace Hopper");
    }
    // Lets the callbacks posted by the destroyed editors run before the rig's destructor resets
    // its own editor.
    MessagePump::run (10);
}

TEST (EditorSignIn, SigningOutStartsANewCodeAndTheTimerAgain)
{
    EditorRig rig;
    const auto account = FakeVelmoraAccount::attachTo (rig.service);
    rig.signIn();
    auto& editor = rig.open();
    // A processor that already has a session opens past the sign-in page, so the login timer is
    // not started.
    ASSERT_FALSE (editor.getLoginView().isTimerRunning());

    editor.getHeader().onSignOut();
    EXPECT_EQ (editor.getPage(), Editor::signInPage);
    EXPECT_TRUE (editor.getLoginView().isTimerRunning());
    EXPECT_TRUE (MessagePump::runUntil ([&] { return editor.getLoginView().getState() == LoginView::codeShown; }));
}

// Walks every view in turn: sign-in, project grid, new-project form, track picker, and the main
// page's track card.
TEST (EditorSignIn, FromSignedOutToALinkedTrackThroughTheViews)
{
    EditorRig rig;
    const auto account = FakeVelmoraAccount::attachTo (rig.service);
    account->serviceTime = rig.environment.clock.currentTimeMillis();
    account->addArtist ({ "a1", "The Lanterns" });
    account->addProject (FakeVelmoraAccount::nightDrive());
    auto& editor = rig.open();
    auto& login = editor.getLoginView();

    // The phone claims the code; the user confirms.
    ASSERT_TRUE (rig.claimShownCode (*account));
    login.getConfirmButton().triggerClick();

    // A new project for a new artist, then its first track.
    auto& picker = editor.getProjectPicker();
    ASSERT_TRUE (
        MessagePump::runUntil ([&] { return picker.getGrid().showNewTile && picker.getProjects().size() == 1; }));
    // With the new tile shown and one project loaded, cell 0 is the new-project tile.
    picker.getGrid().clickCell (0);
    ASSERT_EQ (editor.getPage(), Editor::newProjectPage);

    auto& form = editor.getNewProjectView();
    // The account has one artist, so index 1 is the choice after it; the typed artist name "Nova"
    // then names the new artist.
    form.getArtistButton (1).triggerClick();
    MessagePump::runPending();
    form.getProjectNameField().setText ("Debut");
    form.getArtistNameField().setText ("Nova");
    form.getCreateButton().triggerClick();

    auto& tracks = editor.getTrackPicker();
    // The track picker opens in creating mode with the project's name already in the name field.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getPage() == Editor::tracksPage && tracks.isCreating(); }));
    EXPECT_EQ (tracks.getNameEditor().getText(), "Debut");
    tracks.createTrack();

    ASSERT_EQ (editor.getPage(), Editor::mainPage);
    const auto target = rig.processor.getTarget();
    EXPECT_EQ (target.artistName, "Nova");
    EXPECT_EQ (target.projectName, "Debut");
    EXPECT_EQ (target.trackTitle, "Debut");
    EXPECT_TRUE (target.trackId.isEmpty());
    EXPECT_EQ (editor.getTrackCard().getSelectedTitle(), "Debut");

    // Back through the card's menu to an existing project's track.
    editor.getTrackCard().getRemoveButton().triggerClick();
    MessagePump::runPending();
    ASSERT_EQ (editor.getPage(), Editor::projectsPage);
    // The page asks for the projects again; until the answer the grid is empty and takes no click.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getGrid().getCellCount() == 3; }));
    picker.getGrid().clickCell (1);
    ASSERT_TRUE (MessagePump::runUntil ([&] { return tracks.getList().tracks.size() == 2; }));
    tracks.getList().onTrackClicked (1);

    EXPECT_EQ (editor.getPage(), Editor::mainPage);
    EXPECT_EQ (rig.processor.getTarget().trackId, "t2");
    // Track t2 was shown with a version count of 7, so the next bounce is the count plus one: v8.
    EXPECT_EQ (editor.getTrackCard().getNextLabel().getText(), "Next bounce: v8");
}
