/*
 * Checks that an answer asked for under one account never reaches the views or the controller once
 * another account has taken over the plug-in. One fake service replies by the caller's token, and
 * a chosen cloud function or picture path holds Ada's reply until the test releases it. Each
 * parameterised test pairs a LateAnswer, which sets up and triggers Ada's held request, with a
 * Move that switches to Bob. It then releases the hold, waits for the rig to settle and checks
 * Bob's state. A second test calls the account scope directly and checks where records are read
 * and when they are dropped.
 */
#include "mixvane/ui/CommentsAnswer.h"
#include "tests/ui/EditorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>

// Ada signs in on a DAW project, an answer she asked for is held, and Bob takes over the same plug-in.
// Whichever way he does, once Ada's answer arrives every view and the controller show Bob's data only.
namespace
{
    using Editor = AudioPluginAudioProcessorEditor;

    // One signed-in identity; idToken is what the fake service finds in the Authorization header
    // to decide whose answer to send.
    struct Account
    {
        const char* uid;
        const char* userName;
        const char* idToken;
    };

    // Bob's token does not contain Ada's, so the contains() test in each handler never takes him
    // for her.
    const Account ada { "ada", "Ada Lovelace", "ada-token" };
    const Account bob { "bob", "Bob Moog", "bob-token" };

    // Path of the cover picture on the fake service; the service's base URL is put in front
    // wherever a full URL is needed.
    const juce::String coverPath ("/covers/night-drive.png");

    // An account answer with a 10 GB limit; 1000000000 bytes used is expected to show as "1 GB /
    // 10 GB" in the footer.
    juce::String accountAnswer (const char* tier, juce::int64 used)
    {
        return EditorRig::accountAnswer (tier, used, 10000000000);
    }

    // One project of artist a1 with the given name, so the picker shows whose list it holds.
    juce::String projectList (const char* projectName)
    {
        return juce::String (R"({"result":{"projects":[{"artistId":"a1","artistName":"The Lanterns",)") +
               R"("projectId":"p1","projectName":")" + projectName + R"(","cover":"","role":"Member"}],)" +
               R"("artists":[{"artistId":"a1","artistName":"The Lanterns"}]}})";
    }

    // One comment with the given text, so Ada's comments can be told from Bob's.
    juce::String commentsAnswer (const char* text)
    {
        return juce::String (R"({"result":{"versionNumber":7,"comments":[{"text":")") + text +
               R"(","userName":"Someone","dateCreated":1767323045000,"replies":[]}]}})";
    }

    /** One fake service for both accounts: each cloud function answers by the token that asks. The
        answers to Ada of the function the test holds wait until it releases them.
    */
    struct TwoAccounts
    {
        // Ada gets a pro account with 9.9 GB used, her private project and her secret comment; Bob
        // gets a free account with 1 GB used, his own project and his note.
        TwoAccounts()
        {
            answer ("pluginAccount", accountAnswer ("pro", 9900000000), accountAnswer ("free", 1000000000));
            answer ("pluginListProjects", projectList ("Ada private"), projectList ("Daylight"));
            answer ("pluginListComments", commentsAnswer ("Ada's secret"), commentsAnswer ("Bob's note"));
            answer (
                "pluginCreateProject",
                R"({"result":{"artistId":"a1","artistName":"The Lanterns","projectId":"p9","projectName":"Debut"}})",
                R"({"result":{"artistId":"a1","artistName":"The Lanterns","projectId":"p8","projectName":"Own"}})");

            // Without a tracks answer the restored link stays what the DAW project holds.
            const auto busy = R"({"error":{"message":"Velmora is busy. Try again in a minute."}})";
            // Both accounts get status 503 here, so no tracks request succeeds.
            answer ("pluginListTracks", busy, busy, 503);
        }

        // Registers a handler for the path that picks the reply by whether the Authorization
        // header contains Ada's token; any other caller gets forBob. Only Ada's replies on
        // heldPath carry the shared hold, and heldPath is read as each request arrives, so it must
        // be set before the first call to that path.
        void answer (const juce::String& function, const juce::String& forAda, const juce::String& forBob,
                     int status = 200)
        {
            const auto path = "/functions/" + function;
            rig.service.setHandler (path,
                                    [this, path, forAda, forBob, status] (const FakeVelmoraService::Request& request)
                                    {
                                        const auto byAda = authorisation (request).contains (ada.idToken);
                                        auto reply = ServiceTest::jsonReply (status, byAda ? forAda : forBob);

                                        if (byAda && path == heldPath)
                                            reply.hold = hold;

                                        return reply;
                                    });
        }

        // Header names are compared without regard to case; a request without the header gets an
        // empty string and is answered as Bob.
        static juce::String authorisation (const FakeVelmoraService::Request& request)
        {
            for (const auto& [name, value] : request.headers)
                if (name.equalsIgnoreCase ("Authorization"))
                    return value;

            return {};
        }

        // Starts from the rig's signed-in session and replaces only the identity and the tokens,
        // so the two sessions differ in nothing else.
        AccountSession sessionOf (const Account& account) const
        {
            auto session = rig.signedInSession();
            session.uid = account.uid;
            session.userName = account.userName;
            session.idToken = account.idToken;
            session.refreshToken = juce::String ("refresh-") + account.uid;
            return session;
        }

        Editor& editor() { return *rig.editor; }

        /** Answers to Ada on this path wait; set before the first call goes out. */
        juce::String heldPath;
        // The same object goes into every held reply, so the test waits for and releases Ada's
        // answer through it.
        const std::shared_ptr<FakeVelmoraService::Hold> hold = std::make_shared<FakeVelmoraService::Hold>();

        // Declared last, so it is built after heldPath and hold, which the handlers read, and
        // destroyed before them.
        EditorRig rig { 60000 };
    };

    //==============================================================================
    struct Move
    {
        const char* name;
        // Switches the plug-in from whoever is signed in to the given account.
        std::function<void (TwoAccounts&, const Account&)> to;

        // Makes gtest print the move by its name.
        friend void PrintTo (const Move& move, std::ostream* stream) { *stream << move.name; }
    };

    // Bob takes over in three ways: Ada signs out first, the service rejects her session first, or
    // he signs in over her session.
    const Move moves[] = {
        { "SignOut",
          [] (TwoAccounts& accounts, const Account& account)
          {
              accounts.editor().getHeader().onSignOut();
              accounts.editor().getLoginView().onSignedIn (accounts.sessionOf (account));
          } },
        { "RejectedSession",
          [] (TwoAccounts& accounts, const Account& account)
          {
              accounts.rig.processor.onSessionRejected();
              accounts.editor().getLoginView().onSignedIn (accounts.sessionOf (account));
          } },
        { "SignIn", [] (TwoAccounts& accounts, const Account& account)
          { accounts.editor().getLoginView().onSignedIn (accounts.sessionOf (account)); } },
    };

    //==============================================================================
    /** One late answer of Ada's: what is set up before the window opens, what Ada does to ask for the
        held answer, and what must hold for Bob once it has arrived.
    */
    struct LateAnswer
    {
        const char* name;
        const char* heldFunction; // a cloud function, or a picture path
        bool linked;              // the DAW project links "Harbour Lights" of "Night Drive"
        // Runs after the window opens and must make the held request go out; an empty body means
        // opening the window already asks for it.
        std::function<void (TwoAccounts&)> asAda;
        // Gets the move as well, so a case can switch accounts again on its own.
        std::function<void (TwoAccounts&, const Move&)> checkForBob;

        friend void PrintTo (const LateAnswer& late, std::ostream* stream) { *stream << late.name; }
    };

    // The texts of the comments in the side panel's list, in list order.
    juce::StringArray commentTexts (Editor& editor)
    {
        juce::StringArray texts;

        for (const auto& comment : editor.getSidePanel().comments.getList().comments)
            texts.add (comment.text);

        return texts;
    }

    // Each case names what is held, whether the DAW project is linked before the window opens,
    // what Ada does and what is checked for Bob.
    const LateAnswer lateAnswers[] = {
        { "Comments", "pluginListComments", true, [] (TwoAccounts&) {},
          [] (TwoAccounts& accounts, const Move&)
          {
              // Waits until the list holds comments, then requires that it holds only Bob's note.
              ASSERT_TRUE (MessagePump::runUntil ([&] { return commentTexts (accounts.editor()).size() > 0; }, 10000));
              EXPECT_EQ (commentTexts (accounts.editor()), juce::StringArray ({ "Bob's note" }));
          } },
        { "Storage", "pluginAccount", true, [] (TwoAccounts&) {},
          [] (TwoAccounts& accounts, const Move&)
          {
              const auto& footer = accounts.editor().getFooter();
              // Bob's free account with 1 GB used, not Ada's pro figures.
              EXPECT_EQ (footer.getLabel().getText(), "1 GB / 10 GB");
              EXPECT_EQ (footer.getBadgeText(), "Upgrade");

              // The controller's storage must be Bob's too, not only the text the footer shows.
              const auto& controller = accounts.rig.processor.controller;
              EXPECT_TRUE (controller.storage.accountKnown);
              EXPECT_FALSE (controller.storage.unlimited);
              EXPECT_EQ (controller.storage.bytesUsed, 1000000000);
              EXPECT_EQ (controller.storage.storageLimit, 10000000000);
          } },
        { "NewProjectForm", "pluginCreateProject", false,
          [] (TwoAccounts& accounts)
          {
              auto& editor = accounts.editor();
              // The project list must arrive before the new-project form is opened from the
              // picker.
              ASSERT_TRUE (
                  MessagePump::runUntil ([&] { return editor.getProjectPicker().getProjects().size() == 1; }, 10000));
              editor.getProjectPicker().onNewProject (editor.getProjectPicker().getArtists());
              editor.getNewProjectView().getProjectNameField().setText ("Debut");
              // Sends Ada's create request, whose reply is the one held.
              editor.getNewProjectView().create();
          },
          [] (TwoAccounts& accounts, const Move& move)
          {
              // Ada's create ended with her time; back again, she can create a project, and so can Bob.
              for (const auto* account : { &ada, &bob })
              {
                  // Switches to each account in turn, Ada first and then Bob, through the same
                  // move.
                  move.to (accounts, *account);

                  auto& editor = accounts.editor();
                  auto& form = editor.getNewProjectView();
                  // Opens the form with one artist; the button must be enabled and read "Create
                  // project" for each account, so Ada's held create has left nothing behind.
                  editor.getProjectPicker().onNewProject ({ { "a1", "The Lanterns", "" } });
                  EXPECT_TRUE (form.getCreateButton().isEnabled()) << account->uid;
                  EXPECT_EQ (form.getCreateButton().getButtonText(), "Create project") << account->uid;
                  EXPECT_EQ (editor.getPage(), Editor::newProjectPage) << account->uid;
              }

              // Waits for whatever these switches started to finish before the checks every case
              // shares.
              ASSERT_TRUE (accounts.rig.settle());
          } },
        { "UpdateRequired", "pluginUpdateInfo", false,
          [] (TwoAccounts& accounts)
          {
              // The window is closed while the first check runs, and opened again.
              accounts.rig.editor.reset();
              // The reopened window must still react to the held answer of the check started under
              // the closed one.
              accounts.rig.open();
          },
          [] (TwoAccounts& accounts, const Move&)
          {
              // The held update answer is expected to apply after the account change: Bob still
              // sees the update-required view.
              EXPECT_EQ (accounts.rig.processor.updateCheck.getInfo().status, UpdateCheck::Info::updateRequired);
              EXPECT_TRUE (accounts.editor().getUpdateRequiredView().isVisible());
          } },
        { "SearchText", "pluginAccount", false,
          [] (TwoAccounts& accounts)
          {
              auto& picker = accounts.editor().getProjectPicker();
              ASSERT_TRUE (MessagePump::runUntil ([&] { return picker.getProjects().size() == 1; }, 10000));
              // Ada's search text, typed while her account answer is held; for Bob the field must
              // be empty again.
              picker.getSearchField().setText ("Ada private");
          },
          [] (TwoAccounts& accounts, const Move&)
          {
              auto& picker = accounts.editor().getProjectPicker();
              // Bob's picker has no search text and shows only his Daylight project.
              EXPECT_EQ (picker.getSearchField().getText(), "");
              ASSERT_EQ (picker.getGrid().shown.size(), 1u);
              EXPECT_EQ (picker.getGrid().shown.front().projectName, "Daylight");
          } },
        { "CoverOfTheSameProjectPickedAgain", "/covers/night-drive.png", true, [] (TwoAccounts&) {},
          [] (TwoAccounts& accounts, const Move&)
          {
              auto& editor = accounts.editor();
              // Bob's track card must get a valid cover once Ada's held picture has been released.
              ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getTrackCard().getCover().isValid(); }, 10000));

              // Unlinks and links a track of the same project with the same cover URL, which must
              // again lead to a valid cover.
              editor.getTrackCard().onRemoveLink();
              auto project = editor.getProject();
              project.projectId = "p1";
              project.artistId = "a1";
              project.cover = accounts.rig.service.getBaseUrl() + coverPath;
              project.tracks = { { "Intro", 2, "t1" }, { "Harbour Lights", 7, "t2" } };
              // Index 1 chooses Harbour Lights, track t2.
              editor.getTrackPicker().onTrackChosen (project, 1, {});

              EXPECT_TRUE (MessagePump::runUntil ([&] { return editor.getTrackCard().getCover().isValid(); }, 10000));
          } },
    };

    /** Everything the window and the controller show of an account is Bob's. */
    void expectBobsOnly (TwoAccounts& accounts)
    {
        // The checks every case shares: session, name in the header, storage, comments, search
        // text and project list.
        auto& editor = accounts.editor();
        const auto& processor = accounts.rig.processor;

        EXPECT_EQ (processor.session.uid, bob.uid);
        EXPECT_EQ (editor.getHeader().getNameLabel().getText(), bob.userName);
        EXPECT_EQ (editor.getFooter().getLabel().getText(), "1 GB / 10 GB");
        EXPECT_EQ (processor.controller.storage.bytesUsed, 1000000000);
        EXPECT_FALSE (commentTexts (editor).contains ("Ada's secret"));
        EXPECT_EQ (editor.getProjectPicker().getSearchField().getText(), "");

        // No project in the picker may be Ada's private one.
        for (const auto& project : editor.getProjectPicker().getProjects())
            EXPECT_NE (project.projectName, "Ada private");
    }
} // namespace

//==============================================================================
namespace
{
    struct NamedAfterAnswerAndMove
    {
        std::string operator() (const testing::TestParamInfo<std::tuple<LateAnswer, Move>>& testInfo) const
        {
            return std::string (std::get<0> (testInfo.param).name) + "After" + std::get<1> (testInfo.param).name;
        }
    };
} // namespace

// Parameterised by one late answer and one move; each pair becomes a test of its own.
class AccountScopeLateAnswer : public testing::TestWithParam<std::tuple<LateAnswer, Move>>
{
};

TEST_P (AccountScopeLateAnswer, ReachesNoViewOfTheNextAccount)
{
    // Picture paths start with a slash and cloud function names do not; that decides heldPath and
    // how the hold is put in place.
    const auto& [late, move] = GetParam();
    const juce::String held (late.heldFunction);
    const auto isPicture = held.startsWithChar ('/');

    TwoAccounts accounts;
    auto& rig = accounts.rig;
    // Set before the window opens, because the handlers read heldPath as each request arrives.
    accounts.heldPath = isPicture ? held : "/functions/" + held;

    if (isPicture)
    {
        // The held picture reply is scripted on the cover path, and a default picture reply is set
        // for it as well.
        auto heldPicture = EditorRig::pictureReply();
        heldPicture.hold = accounts.hold;
        rig.service.script (coverPath, heldPicture);
        rig.service.setDefaultReply (coverPath, EditorRig::pictureReply());
    }

    // The update check gets its held reply from a script, not from the TwoAccounts handlers, and
    // that reply is a required update.
    if (held == "pluginUpdateInfo")
    {
        auto required = ServiceTest::jsonReply (200, EditorRig::updateAnswer ("1.0.1", "1.2.0"));
        required.hold = accounts.hold;
        rig.service.script (accounts.heldPath, required);
    }

    // Ada is signed in before the window opens, as when a DAW project loads with her session.
    rig.processor.session = accounts.sessionOf (ada);

    // Linked cases restore a target whose cover lies on the fake service, so the window asks for
    // that picture.
    if (late.linked)
    {
        auto target = EditorRig::linkedTarget();
        target.coverUrl = rig.service.getBaseUrl() + coverPath;
        rig.processor.setTarget (target);
    }

    rig.open();
    late.asAda (accounts);
    // Ada's request must be held, within 10 seconds, before Bob takes over, so her answer really
    // arrives late.
    ASSERT_TRUE (accounts.hold->waitForHeld (1, 10000));

    move.to (accounts, bob);
    // Bob's state settles while Ada's answer is still held.
    ASSERT_TRUE (rig.settle (1));

    // Only now does Ada's answer arrive, after Bob's session is in place.
    accounts.hold->release();
    ASSERT_TRUE (rig.settle());

    late.checkForBob (accounts, move);
    expectBobsOnly (accounts);
}

// Every late answer with every move: 6 × 3 = 18 tests.
INSTANTIATE_TEST_SUITE_P (TwoAccounts, AccountScopeLateAnswer,
                          testing::Combine (testing::ValuesIn (lateAnswers), testing::ValuesIn (moves)),
                          [] (const testing::TestParamInfo<std::tuple<LateAnswer, Move>>& info) {
                              // Names join the case and the move, such as
                              // StorageAfterRejectedSession.
                              return std::string (std::get<0> (info.param).name) + "After" +
                                     std::get<1> (info.param).name;
                          });

// A record of an answer is read on the network thread that received it: the message thread gets it finished,
// without the answer's tree, and only within the scope it was asked in.
TEST (AccountScopeRecord, IsReadOnTheNetworkThreadAndReachesOnlyItsScope)
{
    EditorRig rig;
    rig.signIn();
    rig.answer ("pluginListComments", commentsAnswer ("read"));
    // The scope through which this test calls the service directly; end() closes it.
    auto& scope = rig.processor.accountScope;

    // Atomic because the reader runs on the network thread while the test reads the counts on the
    // message thread.
    std::atomic<int> reads { 0 }, readsOnTheMessageThread { 0 };
    juce::StringArray delivered;

    const auto ask = [&]
    {
        // Each call gives a reader, which turns the raw result into a record, and a receiver,
        // which gets the finished record on the message thread.
        scope.call<std::optional<CommentsAnswer>> (
            "pluginListComments", juce::var(),
            [&] (const VelmoraApi::Result& result)
            {
                ++reads;
                readsOnTheMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 1 : 0;
                return CommentsAnswer::fromAnswer (result.data);
            },
            [&] (const VelmoraApi::Result& result, std::optional<CommentsAnswer> answer)
            {
                // The receiver gets no data tree, only the record the reader made.
                EXPECT_FALSE (result.data.exists());
                ASSERT_TRUE (answer.has_value());
                delivered.add (answer->comments.at (0).text);
            });
    };

    ask();
    ASSERT_TRUE (rig.waitForAnswer ("pluginListComments"));
    EXPECT_EQ (delivered, juce::StringArray ({ "read" }));

    // Holds the next answer to this function, with other text, so that its delivery would show.
    const auto held = rig.hold ("pluginListComments", commentsAnswer ("another account's"));
    ask();
    ASSERT_TRUE (held->waitForHeld (1, 10000));
    // Ends the scope while the second answer is held, so its record must not be delivered.
    scope.end();
    held->release();
    ASSERT_TRUE (rig.settle());

    // Only the first answer was delivered, though the reader ran for both answers and never on the
    // message thread.
    EXPECT_EQ (delivered, juce::StringArray ({ "read" }));
    EXPECT_EQ (reads.load(), 2);
    EXPECT_EQ (readsOnTheMessageThread.load(), 0);
}
