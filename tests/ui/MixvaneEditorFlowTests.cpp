/*
 * Drives the plugin editor end to end through `EditorRig`, which pairs a processor with a fake
 * service that records requests and can answer, fail or hold each endpoint. Tests open an editor
 * and then use `MessagePump::runUntil` or the rig's wait helpers to let asynchronous answers
 * arrive. They check the page shown, the processor's session and target, and the controller's
 * figures. The suites cover sign-in state, restoring and refreshing a linked track, malformed or
 * refused track answers, update notices, and answers that arrive after the window closed. The last
 * suite drives page navigation through the pickers' callbacks.
 */
#include "tests/support/NamedAfterCase.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/MixvanePanelProbe.h"

#include <gtest/gtest.h>

namespace
{
    using Editor = AudioPluginAudioProcessorEditor;
} // namespace

// Without a session no account request may be sent, so the count of zero is checked right after
// opening.
TEST (EditorSession, WithoutASessionOpensOnTheSignInPage)
{
    EditorRig rig;
    auto& editor = rig.open();

    EXPECT_EQ (editor.getPage(), Editor::signInPage);
    EXPECT_FALSE (rig.processor.session.isSignedIn());
    EXPECT_EQ (rig.service.getRequestCount ("/functions/pluginAccount"), 0);
}

// The session is saved to the store before opening, so signing in comes from the stored copy, not
// from an in-memory session.
TEST (EditorSession, AStoredSessionSignsInAndTheAccountFillsTheFooter)
{
    EditorRig rig;
    rig.processor.sessionStore.saveSession (rig.signedInSession());
    auto& editor = rig.open();

    EXPECT_TRUE (rig.processor.session.isSignedIn());
    EXPECT_EQ (editor.getPage(), Editor::projectsPage);
    EXPECT_EQ (editor.getHeader().getNameLabel().getText(), "Ada Lovelace");
    // Initials come from the first letters of the two words of the name: "Ada Lovelace" gives
    // "AL".
    EXPECT_EQ (editor.getHeader().getInitials(), "AL");
    // Until the account answer arrives the footer shows a placeholder, and the figures below
    // replace it.
    EXPECT_EQ (editor.getFooter().getLabel().getText(), "Loading storage...");

    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getAccount().tier == "pro"; }));
    // Storage figures use decimal gigabytes: 2,500,000,000 bytes used of 10,000,000,000 reads "2.5
    // GB / 10 GB".
    EXPECT_EQ (editor.getFooter().getLabel().getText(), "2.5 GB / 10 GB");
    EXPECT_EQ (editor.getFooter().getBadgeText(), "Pro");
    EXPECT_TRUE (rig.processor.controller.storage.accountKnown);
    EXPECT_EQ (rig.processor.controller.storage.bytesUsed, 2500000000);
    EXPECT_EQ (rig.processor.controller.storage.storageLimit, 10000000000);
    // The refresh time is stamped from the rig's clock, so the test can compare it exactly.
    EXPECT_EQ (rig.processor.controller.storage.lastAccountRefresh, rig.environment.clock.getMillisecondCounter());
}

// The picture URL points at the fake service, so the download is served locally; both the header
// and the processor's session must receive the image.
TEST (EditorSession, TheAccountPictureReplacesTheInitials)
{
    EditorRig rig;
    auto session = rig.signedInSession();
    session.profilePictureUrl = rig.service.getBaseUrl() + "/pictures/avatar.png";
    rig.processor.session = session;
    auto& editor = rig.open();

    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getHeader().getPicture().isValid(); }));
    EXPECT_TRUE (rig.processor.session.picture.isValid());
}

TEST (EditorSession, SignOutAndARejectedSessionReturnToTheSignInPage)
{
    EditorRig rig;
    rig.signIn();
    // The session is stored as well as set, so the test can check that a rejection also wipes the
    // stored copy.
    rig.processor.sessionStore.saveSession (rig.processor.session);
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();
    ASSERT_EQ (editor.getPage(), Editor::mainPage);

    // Simulates the service rejecting the session, which must reach the open editor and switch it
    // back to sign-in.
    rig.processor.onSessionRejected();

    EXPECT_EQ (editor.getPage(), Editor::signInPage);
    EXPECT_FALSE (rig.processor.session.isSignedIn());
    EXPECT_FALSE (rig.processor.sessionStore.loadSession().has_value());
    EXPECT_FALSE (editor.getHeader().showAccount);

    // The linked track stays for the next sign-in.
    EXPECT_EQ (rig.processor.getTarget(), EditorRig::linkedTarget());
}

// Closing the editor must clear the processor's callback so a later rejection is not delivered to
// a destroyed editor. The processor still signs out on its own.
TEST (EditorSession, AClosedEditorNoLongerHearsOfARejectedSession)
{
    EditorRig rig;
    rig.signIn();
    rig.open();
    rig.editor.reset();

    EXPECT_EQ (rig.processor.onSessionEnded, nullptr);
    rig.processor.onSessionRejected();
    EXPECT_FALSE (rig.processor.session.isSignedIn());
}

//==============================================================================
TEST (EditorLinkedTrack, ARestoredTargetOpensTheMainPageAtOnceThenTakesTheServicesFigures)
{
    EditorRig rig;
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();

    ASSERT_EQ (editor.getPage(), Editor::mainPage);
    ASSERT_EQ (editor.getProject().tracks.size(), 1u);
    EXPECT_EQ (editor.getProject().tracks[0].versionCount, -1);
    EXPECT_EQ (MixvanePanelProbe (editor.getCapturePanel()).getNextVersion(), 0);
    EXPECT_EQ (editor.getTrackCard().getSelectedTitle(), "Harbour Lights");

    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getProject().tracks.size() == 2; }));
    EXPECT_EQ (editor.getTrackIndex(), 1);
    EXPECT_EQ (MixvanePanelProbe (editor.getCapturePanel()).getNextVersion(), 8);
    EXPECT_EQ (MixvanePanelProbe (editor.getCapturePanel()).getOrderIndex(), 2);
    EXPECT_EQ (editor.getPage(), Editor::mainPage);

    const auto& controller = rig.processor.controller;
    EXPECT_EQ (controller.getTarget(), EditorRig::linkedTarget());
    // The controller gets the same next version as the panel, so automatic sends number their
    // bounces consistently with the card.
    EXPECT_EQ (controller.nextVersion.load(), 8);
    EXPECT_FALSE (controller.forApproval.load());

    // The first track-list request must carry exactly the two linked ids, artistId then projectId,
    // and nothing else.
    const auto request = rig.service.getRequests ("/functions/pluginListTracks").front();
    const auto body = request.getBodyJson();
    auto* payload = body["data"].getDynamicObject();
    ASSERT_NE (payload, nullptr);
    ASSERT_EQ (payload->getProperties().size(), 2);
    EXPECT_EQ (payload->getProperties().getName (0).toString(), "artistId");
    EXPECT_EQ (payload->getProperties().getName (1).toString(), "projectId");
    EXPECT_EQ (payload->getProperty ("artistId").toString(), "a1");
    EXPECT_EQ (payload->getProperty ("projectId").toString(), "p1");
}

// The answer renames the linked track and gives the Creative role. Both must reach the processor's
// target and the controller, and the role turns on approval mode in the controller and the capture
// panel.
TEST (EditorLinkedTrack, ARenamedTrackAndACreativeRoleReachTheProcessorAndTheController)
{
    EditorRig rig;
    rig.answer ("pluginListTracks",
                EditorRig::tracksAnswer (
                    "Creative", R"json({"title":"Harbour Lights (Live)","versionCount":3,"trackId":"t2"})json"));
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();

    ASSERT_TRUE (
        MessagePump::runUntil ([&] { return rig.processor.getTarget().trackTitle == "Harbour Lights (Live)"; }));
    EXPECT_TRUE (rig.processor.controller.forApproval.load());
    EXPECT_TRUE (editor.getCapturePanel().forApproval);
    EXPECT_EQ (rig.processor.controller.getTarget().trackTitle, "Harbour Lights (Live)");
}

// A track created in the editor but not yet uploaded has no id, so it is matched by title in the
// answer. Before the answer its next version is 1, since it has no versions yet.
TEST (EditorLinkedTrack, APendingNewTrackIsFoundAgainByItsTitle)
{
    EditorRig rig;
    rig.signIn();
    auto target = EditorRig::linkedTarget();
    target.trackId = {};
    target.trackTitle = "Harbour Lights (Demo)";
    rig.processor.setTarget (target);
    auto& editor = rig.open();

    EXPECT_EQ (MixvanePanelProbe (editor.getCapturePanel()).getNextVersion(), 1);

    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getProject().tracks.size() == 3; }));
    EXPECT_EQ (editor.getTrackIndex(), 2);
    EXPECT_EQ (editor.getPage(), Editor::mainPage);
    EXPECT_EQ (rig.processor.getTarget().trackTitle, "Harbour Lights (Demo)");
    // Matching by title must not give the target an id; the track stays pending until its first
    // upload.
    EXPECT_TRUE (rig.processor.getTarget().trackId.isEmpty());
}

// One way the service can say the linked track is gone. The name labels the test case, and the
// status and body are what the fake service returns for the track list.
struct RemovedLinkCase
{
    const char* name;
    int status;
    const char* body;
};

class EditorRemovedLink : public testing::TestWithParam<RemovedLinkCase>
{
};

// Each case runs twice: with no upload, the editor drops the link and returns to the projects, and
// with an upload in flight, the main page and the link stay.
TEST_P (EditorRemovedLink, ReturnsToTheProjectsUnlessAnUploadRuns)
{
    for (const auto uploading : { false, true })
    {
        EditorRig rig;
        // The track-list answer is held so the editor opens on the restored track first and the
        // answer lands afterwards.
        const auto tracksHeld = rig.hold ("pluginListTracks", GetParam().body, GetParam().status);
        rig.signIn();
        rig.processor.setTarget (EditorRig::linkedTarget());

        if (uploading)
        {
            // An upload whose presign is still on its way: the window opens on it.
            rig.hold ("pluginPresignUpload", R"({"result":{}})");
            Uploader::Request request;
            request.file = rig.environment.folders.getCapturesFolder().getChildFile ("bounce.wav");
            request.target = EditorRig::linkedTarget();
            ASSERT_TRUE (request.file.getParentDirectory().createDirectory());
            // The upload needs a real file on disk; its content only has to exist, not be valid
            // audio.
            ASSERT_TRUE (request.file.replaceWithText ("RIFF"));
            rig.processor.uploader.start (request);
        }

        auto& editor = rig.open();
        EXPECT_EQ (editor.getCapturePanel().getState() == Model::MixvaneState::uploading, uploading);

        // Releasing the hold delivers the track-list answer to the already open editor.
        tracksHeld->release();
        ASSERT_TRUE (rig.waitForAnswer ("pluginListTracks", 1, uploading ? 1 : 0));

        EXPECT_EQ (editor.getPage(), uploading ? Editor::mainPage : Editor::projectsPage) << uploading;
        EXPECT_EQ (rig.processor.getTarget().isLinked(), uploading) << uploading;
    }
}

// Forbidden and not-found errors count as a removed link, and so does a successful answer whose
// tracks no longer include the linked one.
INSTANTIATE_TEST_SUITE_P (Answers, EditorRemovedLink,
                          testing::Values (RemovedLinkCase { "Forbidden", 403, R"({"error":{"message":"No access"}})" },
                                           RemovedLinkCase { "NotFound", 404, R"({"error":{"message":"Not found"}})" },
                                           RemovedLinkCase {
                                               "TrackGone", 200,
                                               R"({"result":{"project":{"projectId":"p1","artistId":"a1"},)"
                                               R"("tracks":[{"title":"Intro","versionCount":1,"trackId":"t1"}]}})" }),
                          NamedAfterCase());

struct LinkedTracksAnswerCase
{
    const char* name;
    const char* body;
    bool taken; // the answer's figures reach the card; otherwise it is a failed answer
};

class EditorLinkedTracksAnswer : public testing::TestWithParam<LinkedTracksAnswerCase>
{
};

// The ids the editor asked about are the link: an answer that leaves them out keeps them, one that names
// another project is a failed answer, and neither empties the target that automatic sends and the DAW's
// project keep.
TEST_P (EditorLinkedTracksAnswer, KeepsTheIdsAskedAbout)
{
    EditorRig rig;
    rig.answer ("pluginListTracks", GetParam().body);
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();

    ASSERT_TRUE (rig.waitForAnswer ("pluginListTracks"));

    EXPECT_EQ (editor.getPage(), Editor::mainPage);
    EXPECT_EQ (rig.processor.getTarget(), EditorRig::linkedTarget());
    EXPECT_EQ (rig.processor.controller.getTarget(), EditorRig::linkedTarget());
    EXPECT_EQ (editor.getProject().projectId, "p1");
    EXPECT_EQ (editor.getProject().artistId, "a1");
    EXPECT_EQ (editor.getProject().artistName, "The Lanterns");
    ASSERT_TRUE (juce::isPositiveAndBelow (editor.getTrackIndex(), (int) editor.getProject().tracks.size()));
    // A taken answer puts versionCount 7 from the body on the selected track; a failed one leaves
    // the placeholder -1.
    EXPECT_EQ (editor.getProject().tracks[(size_t) editor.getTrackIndex()].versionCount, GetParam().taken ? 7 : -1);
}

// An absent project, or ids of the wrong JSON type (an object or null), count as left out and keep
// the asked ids. A different projectId, or an artistId given as a number, counts as another
// project. The 1e309 value exceeds the double range, so the reader refuses the whole answer.
INSTANTIATE_TEST_SUITE_P (
    Answers, EditorLinkedTracksAnswer,
    testing::Values (
        LinkedTracksAnswerCase { "WithoutItsProject",
                                 R"({"result":{"role":"Member","tracks":[{"title":"Intro","versionCount":2,)"
                                 R"("trackId":"t1"},{"title":"Harbour Lights","versionCount":7,"trackId":"t2"}]}})",
                                 true },
        LinkedTracksAnswerCase { "IdsOfAnotherType",
                                 R"({"result":{"project":{"projectName":"Night Drive","artistName":"The Lanterns",)"
                                 R"("projectId":{"id":"p1"},"artistId":null},"role":"Member","tracks":[)"
                                 R"({"title":"Harbour Lights","versionCount":7,"trackId":"t2"}]}})",
                                 true },
        LinkedTracksAnswerCase { "AnotherProject",
                                 R"({"result":{"project":{"projectName":"Other","artistName":"The Lanterns",)"
                                 R"("projectId":"p9","artistId":"a1"},"role":"Member","tracks":[)"
                                 R"({"title":"Harbour Lights","versionCount":7,"trackId":"t2"}]}})",
                                 false },
        LinkedTracksAnswerCase { "AnotherArtistsIdAsANumber",
                                 R"({"result":{"project":{"projectName":"Night Drive","artistName":"The Lanterns",)"
                                 R"("projectId":"p1","artistId":7},"role":"Member","tracks":[)"
                                 R"({"title":"Harbour Lights","versionCount":7,"trackId":"t2"}]}})",
                                 false },
        LinkedTracksAnswerCase { "RefusedByTheReader",
                                 R"({"result":{"project":{"projectId":"p1","artistId":"a1"},"size":1e309,)"
                                 R"("tracks":[{"title":"Harbour Lights","versionCount":7,"trackId":"t2"}]}})",
                                 false }),
    NamedAfterCase());

// A 500 answer counts as a failure: the main page and the placeholder track stay, and the target
// is untouched.
TEST (EditorLinkedTrack, AServerErrorKeepsTheRestoredTrack)
{
    EditorRig rig;
    rig.answer ("pluginListTracks", R"({"error":{"message":"Busy"}})", 500);
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();

    ASSERT_TRUE (rig.waitForAnswer ("pluginListTracks"));

    EXPECT_EQ (editor.getPage(), Editor::mainPage);
    EXPECT_EQ (editor.getProject().tracks[0].versionCount, -1);
    EXPECT_EQ (rig.processor.getTarget(), EditorRig::linkedTarget());
}

//==============================================================================
TEST (EditorUpdate, AnAvailableUpdateShowsInTheHeaderOnEveryPage)
{
    EditorRig rig;
    rig.answer ("pluginUpdateInfo", EditorRig::updateAnswer ("0.9", "1.2.0"));
    auto& editor = rig.open();

    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getHeader().getUpdateButton().isVisible(); }));
    EXPECT_EQ (editor.getHeader().getUpdateButton().getButtonText(), "Update available (1.2.0)");
    EXPECT_FALSE (editor.getUpdateRequiredView().isVisible());
    EXPECT_EQ (editor.getPage(), Editor::signInPage);
}

// With 1.0.1 as the first figure above the installed 1.0.0, the update becomes required and covers
// the page.
TEST (EditorUpdate, ARequiredUpdateCoversTheSignInPageAndANewEditorAtOnce)
{
    EditorRig rig;
    rig.answer ("pluginUpdateInfo", EditorRig::updateAnswer ("1.0.1", "1.2.0"));
    auto& editor = rig.open();

    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getUpdateRequiredView().isVisible(); }));
    EXPECT_EQ (editor.getUpdateRequiredView().getVersionsLabel().getText(),
               juce::String::fromUTF8 ("Installed: 1.0.0  \xc2\xb7  New: 1.2.0"));

    rig.editor.reset();
    auto& reopened = rig.open();
    EXPECT_TRUE (reopened.getUpdateRequiredView().isVisible());
    // The reopened editor shows the notice at once from what the processor kept, without asking
    // the service again.
    EXPECT_EQ (rig.service.getRequestCount ("/functions/pluginUpdateInfo"), 1);
}

//==============================================================================
TEST (EditorClosing, AnswersArrivingAfterTheWindowClosedChangeNothing)
{
    EditorRig rig;
    // Every answer the editor would wait for is held until after the window closes.
    const std::vector<std::shared_ptr<FakeVelmoraService::Hold>> holds {
        rig.hold ("pluginAccount", EditorRig::accountAnswer ("pro", 1, 10)),
        rig.hold ("pluginListTracks", EditorRig::tracksAnswer ("Member", EditorRig::twoTracks)),
        rig.hold ("pluginUpdateInfo", EditorRig::updateAnswer ("0.9", "1.2.0"))
    };

    auto picture = EditorRig::pictureReply();
    // The picture download shares the account's hold, so it too is released only after the editor
    // is gone.
    picture.hold = holds.front();
    rig.service.setDefaultReply ("/pictures/avatar.png", picture);

    auto session = rig.signedInSession();
    session.profilePictureUrl = rig.service.getBaseUrl() + "/pictures/avatar.png";
    rig.processor.session = session;
    rig.processor.setTarget (EditorRig::linkedTarget());

    rig.open();
    rig.editor.reset();

    // Every answer comes back only now that the window has closed.
    for (auto& held : holds)
        held->release();

    ASSERT_TRUE (MessagePump::runUntil (
        [&]
        {
            // Waits until the requests have reached the service, then settles so any late callback
            // has run before the checks.
            return rig.service.getRequestCount ("/pictures/avatar.png") == 1 &&
                   rig.service.getRequestCount ("/functions/pluginListTracks") == 1 &&
                   rig.service.getRequestCount ("/functions/pluginAccount") == 1;
        }));
    ASSERT_TRUE (rig.settle());

    // None of the late answers may be applied: no picture, no account figures, and the target as
    // it was before opening.
    EXPECT_FALSE (rig.processor.session.picture.isValid());
    EXPECT_FALSE (rig.processor.controller.storage.accountKnown);
    EXPECT_EQ (rig.processor.getTarget(), EditorRig::linkedTarget());

    // The processor carries on: the next editor opens and hears its answers.
    auto& reopened = rig.open();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return reopened.getAccount().tier == "pro"; }));
}

//==============================================================================
TEST (EditorPages, ThePickersCallbacksLeadFromPageToPage)
{
    EditorRig rig;
    rig.signIn();
    auto& editor = rig.open();
    ASSERT_EQ (editor.getPage(), Editor::projectsPage);

    // Field order is artist id, artist name, project id, project name, an empty field, then role.
    const Model::ProjectSummary summary { "a1", "The Lanterns", "p1", "Night Drive", "", "Member" };

    // The callbacks are invoked directly, so each page change is tested without clicking widgets.
    editor.getProjectPicker().onNewProject ({});
    EXPECT_EQ (editor.getPage(), Editor::newProjectPage);
    editor.getNewProjectView().onCancel();
    EXPECT_EQ (editor.getPage(), Editor::projectsPage);
    editor.getProjectPicker().onProjectChosen (summary, {});
    EXPECT_EQ (editor.getPage(), Editor::tracksPage);
    editor.getTrackPicker().onBack();
    EXPECT_EQ (editor.getPage(), Editor::projectsPage);
    // Creating a project leads straight to its tracks, as choosing an existing project does.
    editor.getNewProjectView().onCreated (summary);
    EXPECT_EQ (editor.getPage(), Editor::tracksPage);

    Model::Project project;
    project.projectName = "Night Drive";
    project.artistName = "The Lanterns";
    project.projectId = "p1";
    project.artistId = "a1";
    project.tracks = { { "Intro", 2, "t1" } };

    // A new track is appended after the project's one existing track, so it sits at index 1 with
    // no id and next version 1 until its first upload.
    editor.getTrackPicker().onNewTrack (project, "Harbour Lights", {});
    EXPECT_EQ (editor.getPage(), Editor::mainPage);
    EXPECT_EQ (editor.getTrackIndex(), 1);
    EXPECT_EQ (rig.processor.getTarget().trackTitle, "Harbour Lights");
    EXPECT_TRUE (rig.processor.getTarget().trackId.isEmpty());
    EXPECT_EQ (MixvanePanelProbe (editor.getCapturePanel()).getNextVersion(), 1);
    EXPECT_EQ (MixvanePanelProbe (editor.getCapturePanel()).getOrderIndex(), 1);
    EXPECT_EQ (rig.processor.controller.getTarget().trackTitle, "Harbour Lights");
}

TEST (EditorPages, TheCardChangesAndRemovesTheLinkedTrack)
{
    EditorRig rig;
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    auto& editor = rig.open();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getProject().tracks.size() == 2; }));

    // Selecting the first track links t1, whose two versions make the next version 3.
    editor.getTrackCard().onTrackSelected (0);
    EXPECT_EQ (rig.processor.getTarget().trackId, "t1");
    EXPECT_EQ (MixvanePanelProbe (editor.getCapturePanel()).getNextVersion(), 3);

    // Renaming to a new title adds a third, pending track and drops the id from the target.
    editor.getTrackCard().onNewTrackName ("Intro (Remix)");
    EXPECT_EQ (editor.getProject().tracks.size(), 3u);
    EXPECT_EQ (rig.processor.getTarget().trackTitle, "Intro (Remix)");
    EXPECT_TRUE (rig.processor.getTarget().trackId.isEmpty());

    // The first upload created the track: its id and version reach the selection.
    editor.getCapturePanel().onUploaded (1, "t9");
    EXPECT_EQ (editor.getProject().tracks[2].trackId, "t9");
    EXPECT_EQ (MixvanePanelProbe (editor.getCapturePanel()).getNextVersion(), 2);
    EXPECT_EQ (editor.getSidePanel().comments.getTrackId(), "t9");

    // Removing the link returns to the projects page, unlinks the target and clears the card's
    // cover.
    editor.getTrackCard().onRemoveLink();
    EXPECT_EQ (editor.getPage(), Editor::projectsPage);
    EXPECT_FALSE (rig.processor.getTarget().isLinked());
    EXPECT_FALSE (editor.getTrackCard().getCover().isValid());
}
