#include "tests/support/FakeVelmoraAccount.h"
#include "tests/ui/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
    using Editor = AudioPluginAudioProcessorEditor;
} // namespace

TEST (EditorSignIn, ConfirmStoresTheSessionThatANewEditorAndAReopenedProjectFind)
{
    EditorRig rig;
    const auto account = FakeVelmoraAccount::attachTo (rig.service);
    account->serviceTime = rig.environment.clock.currentTimeMillis();
    auto& editor = rig.open();
    auto& login = editor.getLoginView();

    ASSERT_EQ (editor.getPage(), Editor::signInPage);
    ASSERT_TRUE (login.isTimerRunning());
    ASSERT_TRUE (MessagePump::runUntil ([&] { return login.getState() == LoginView::codeShown; }, 10000));

    account->claimNewestLink ("Grace Hopper");
    login.timerCallback();
    login.timerCallback();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return login.getState() == LoginView::confirmAccount; }, 10000));

    login.getConfirmButton().triggerClick();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getPage() == Editor::projectsPage; }, 10000));
    EXPECT_FALSE (login.isTimerRunning());
    EXPECT_EQ (editor.getHeader().getNameLabel().getText(), "Grace Hopper");
    EXPECT_TRUE (ServiceTest::sameToken (rig.processor.session.refreshToken, FakeVelmoraAccount::refreshToken));

    const auto stored = rig.processor.sessionStore.loadSession();
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->uid, "uid-linked");
    EXPECT_EQ (stored->userName, "Grace Hopper");

    // A new window of the same instance, then another instance (the project reopened), find it.
    rig.editor.reset();
    EXPECT_EQ (rig.open().getPage(), Editor::projectsPage);
    rig.editor.reset();

    AudioPluginAudioProcessor reopened { rig.environment, rig.settings, rig.credentials };
    {
        Editor reopenedEditor (reopened);
        EXPECT_EQ (reopenedEditor.getPage(), Editor::projectsPage);
        EXPECT_EQ (reopened.session.userName, "Grace Hopper");
    }
    MessagePump::run (10);
}

TEST (EditorSignIn, SigningOutStartsANewCodeAndTheTimerAgain)
{
    EditorRig rig;
    const auto account = FakeVelmoraAccount::attachTo (rig.service);
    rig.signIn();
    auto& editor = rig.open();
    ASSERT_FALSE (editor.getLoginView().isTimerRunning());

    editor.getHeader().onSignOut();
    EXPECT_EQ (editor.getPage(), Editor::signInPage);
    EXPECT_TRUE (editor.getLoginView().isTimerRunning());
    EXPECT_TRUE (MessagePump::runUntil ([&] { return editor.getLoginView().getState() == LoginView::codeShown; }, 10000));
}
