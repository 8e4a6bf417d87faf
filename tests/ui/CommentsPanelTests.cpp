/*
 * Checks the comments panel and its list against the fake service through a signed-in `EditorRig`.
 * `CommentsRig` makes a panel on the processor's account scope, scripts the comment-list replies
 * and sends mouse events straight to the list. The tests follow an answer from request through
 * parsing to laid-out rows: headers, status texts, dropped and refused answers, timecode chips,
 * ages, limits on long text, avatar fetching that leaves a network thread free, and layout done in
 * bounded parts.
 */
#include "mixvane/ui/CommentsPanel.h"
#include "shared/readers/JsonReader.h"
#include "shared/readers/OutsideText.h"
#include "shared/ui/VelmoraLookAndFeel.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/ui/CommentsAnswers.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/RefusedAnswers.h"

#include <gtest/gtest.h>

namespace
{
    using namespace CommentsAnswers;

    /** A comments panel on a signed-in processor's client, its service fake. */
    struct CommentsRig
    {
        // Signing in first means the panel's requests go out as an account, and the fixed size
        // gives the list a width to lay out against.
        CommentsRig()
        {
            rig.signIn();
            panel.setSize (368, 280);
        }

        void answer (const juce::String& body, int status = 200) { rig.answer ("pluginListComments", body, status); }

        int requests() const { return rig.service.getRequestCount ("/functions/pluginListComments"); }

        bool waitForAnswers (int count) { return rig.waitForAnswer ("pluginListComments", count); }

        juce::String picture (const char* name) const { return rig.service.getBaseUrl() + "/pictures/" + name; }

        void mouse (bool up, juce::Point<float> position)
        {
            auto& list = panel.getList();
            // The event is aimed at the list itself, so hover and click handling are tested
            // without going through the desktop.
            const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f,
                                          juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                          juce::MouseInputSource::defaultTiltY, &list, &list, juce::Time(), position,
                                          juce::Time(), 1, false);
            if (up)
                list.mouseUp (event);
            else
                list.mouseMove (event);
        }

        // Declared first, so the shared look-and-feel is built before the panel and destroyed
        // after it.
        std::shared_ptr<VelmoraLookAndFeel> lookAndFeel = sharedLookAndFeel();
        EditorRig rig;
        CommentsPanel panel { rig.processor.accountScope };
        juce::StringArray titles;
    };

    // Taken once, so every comment date in the tests is measured from the same moment.
    const juce::int64 now = juce::Time::currentTimeMillis();
} // namespace

TEST (CommentsPanel, ListsCommentsAndDirectRepliesWithChipsAndFetchesEachPictureOnce)
{
    CommentsRig c;
    c.rig.service.setDefaultReply ("/pictures/ada.png", EditorRig::pictureReply());
    // Ada's comment and Ben's reply share one picture address. Cy's reply to a reply is nested one
    // level deeper than the list shows.
    c.answer (answer (3, { comment ("1:02:05 - the drop", "Ada", now - 120000, c.picture ("ada.png"),
                                    { comment ("agreed", "Ben", now - 60000, c.picture ("ada.png"),
                                               { comment ("hidden reply of a reply", "Cy", now) }) }),
                           comment ("no timecode here", "Dee", 0, {}, {}, true) }));
    c.panel.onTitleChanged = [&] (const juce::String& title) { c.titles.add (title); };

    c.panel.setTrack ("a1", "p1", "t2");
    EXPECT_EQ (c.panel.getStatusLabel().getText(), "Loading comments...");
    ASSERT_TRUE (c.waitForAnswers (1));
    // Three rows: Ada's comment, Ben's direct reply and Dee's comment. The nested reply is not
    // listed.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return c.panel.getList().getRows().size() == 3; }));

    EXPECT_EQ (c.titles, juce::StringArray ({ "Comments", "Comments on v3" }));
    EXPECT_EQ (c.panel.getHeaderLabel().getText(), "Comments on v3");
    EXPECT_FALSE (c.panel.getStatusLabel().isVisible());

    const auto& rows = c.panel.getList().getRows();
    EXPECT_FALSE (rows[0].isReply);
    // The timecode "1:02:05" is 3600 + 120 + 5 = 3725 seconds.
    EXPECT_EQ (rows[0].seconds, 3725.0);
    EXPECT_EQ (rows[0].label, "1:02:05");
    EXPECT_EQ (rows[0].textX, 36.0f);
    EXPECT_TRUE (rows[1].isReply);
    // Replies are indented 30 pixels more than comments, and a reply without a timecode has
    // `seconds` of -1.
    EXPECT_EQ (rows[1].textX, 66.0f);
    EXPECT_EQ (rows[1].seconds, -1.0);
    EXPECT_EQ (rows[2].comment->userName, "Dee");
    EXPECT_GT (rows[1].top, rows[0].top);

    const auto body = c.rig.service.getRequests ("/functions/pluginListComments").front().getBodyJson();
    // The request carries the three ids of the track set on the panel.
    EXPECT_EQ (juce::JSON::toString (body["data"], true), R"({"artistId": "a1", "projectId": "p1", "trackId": "t2"})");

    // One address shared by two rows is fetched once, and reloads fetch it no more.
    c.panel.reload();
    ASSERT_TRUE (c.waitForAnswers (2));
    // The picture is fetched once even though two rows and a reload use it.
    EXPECT_EQ (c.rig.service.getRequestCount ("/pictures/ada.png"), 1);
}

TEST (CommentsPanel, TellsWhenTheTrackHasNoVersionOrNoComments)
{
    CommentsRig c;
    c.answer (answer (0, {}));
    c.panel.setTrack ("a1", "p1", "t2");
    ASSERT_TRUE (c.waitForAnswers (1));
    const auto& status = c.panel.getStatusLabel();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return status.getText() != "Loading comments..."; }));
    // A version number of 0 means the track has no version yet, and the header drops its version.
    EXPECT_EQ (c.panel.getStatusLabel().getText(), "No version yet.\nComments appear after your first bounce.");
    EXPECT_EQ (c.panel.getHeaderLabel().getText(), "Comments");

    c.answer (answer (3, {}));
    c.panel.reload();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return status.getText() == "No comments on v3 yet."; }));
    EXPECT_EQ (c.panel.getHeaderLabel().getText(), "Comments on v3");
    EXPECT_TRUE (c.panel.getStatusLabel().isVisible());
}

TEST (CommentsPanel, AFailedFirstLoadShowsTheErrorAndAFailedRefreshKeepsTheList)
{
    CommentsRig c;
    // The service's own error message is shown when the first load fails.
    c.answer (R"({"error":{"message":"Track not found."}})", 404);
    c.panel.setTrack ("a1", "p1", "t2");
    ASSERT_TRUE (c.waitForAnswers (1));
    const auto& status = c.panel.getStatusLabel();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return status.getText() == "Track not found."; }));

    c.answer (answer (2, { comment ("0:45 nice", "Ada", now) }));
    c.panel.reload();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return c.panel.getList().getRows().size() == 1; }));
    EXPECT_FALSE (c.panel.getStatusLabel().isVisible());

    c.answer ("{}", 500);
    c.panel.reload();
    ASSERT_TRUE (c.waitForAnswers (3));
    EXPECT_EQ (c.panel.getList().getRows().size(), 1u);
    // A failed refresh keeps the rows already shown and keeps the status hidden.
    EXPECT_FALSE (c.panel.getStatusLabel().isVisible());
}

TEST (CommentsPanel, AnAnswerForATrackNoLongerShownIsDropped)
{
    CommentsRig c;
    // The old track's answer is held, so it arrives only after the panel has switched track.
    const auto oldTrackHeld = c.rig.hold ("pluginListComments", answer (1, { comment ("old track", "Ada", now) }));
    c.panel.setTrack ("a1", "p1", "t1");
    ASSERT_TRUE (c.rig.service.waitForRequestCount ("/functions/pluginListComments", 1, 60000));

    c.answer (answer (4, { comment ("new track", "Ben", now) }));
    c.panel.setTrack ("a1", "p1", "t2");
    EXPECT_EQ (c.panel.getStatusLabel().getText(), "Loading comments...");
    // Switching track clears the list and shows loading at once, before any answer.
    EXPECT_TRUE (c.panel.getList().getRows().empty());

    ASSERT_TRUE (MessagePump::runUntil ([&] { return c.panel.getList().getRows().size() == 1; }));
    oldTrackHeld->release();
    ASSERT_TRUE (c.rig.settle());
    // The late answer for t1 is dropped, so the list still shows only the new track's comment.
    ASSERT_EQ (c.panel.getList().getRows().size(), 1u);
    EXPECT_EQ (c.panel.getList().getRows()[0].comment->text, "new track");
    EXPECT_EQ (c.panel.getHeaderLabel().getText(), "Comments on v4");
}

// An answer the reader refuses is a failed one, not a version without comments: the panel says so until its
// next refresh asks again, and a refused refresh keeps the list it shows.
class CommentsPanelAnswer : public testing::TestWithParam<RefusedAnswers::Case>
{
};

TEST_P (CommentsPanelAnswer, ARefusedAnswerIsAFailedOne)
{
    CommentsRig c;
    const auto members = R"("versionNumber":3,"comments":[)" + comment ("0:12 nice", "Ada", now) + "]";
    const auto& status = c.panel.getStatusLabel();
    const auto& rows = c.panel.getList().getRows();

    c.rig.service.script ("/functions/pluginListComments", RefusedAnswers::reply (GetParam(), members));
    c.panel.setTrack ("a1", "p1", "t2");
    ASSERT_TRUE (c.waitForAnswers (1));

    // A refused first answer counts as a failure: the status shows a generic error and the header
    // shows no version. A case that is not refused lists the comment.
    if (GetParam().refused)
    {
        EXPECT_EQ (status.getText(), "Unexpected answer from Velmora. Try again.");
        EXPECT_TRUE (status.isVisible());
        EXPECT_EQ (c.panel.getHeaderLabel().getText(), "Comments");
        EXPECT_TRUE (rows.empty());
    }
    else
    {
        EXPECT_FALSE (status.isVisible());
        EXPECT_EQ (c.panel.getHeaderLabel().getText(), "Comments on v3");
        EXPECT_EQ (rows.size(), 1u);
    }

    c.answer (answer (3, { comment ("0:12 nice", "Ada", now) }));
    c.panel.reload();
    ASSERT_TRUE (c.waitForAnswers (2));
    ASSERT_EQ (rows.size(), 1u);

    // After a good reload, a refused refresh leaves the rows, the hidden status and the v3 header
    // as they were.
    c.rig.service.script ("/functions/pluginListComments", RefusedAnswers::reply (GetParam(), members));
    c.panel.reload();
    ASSERT_TRUE (c.waitForAnswers (3));
    EXPECT_EQ (rows.size(), 1u);
    EXPECT_FALSE (status.isVisible());
    EXPECT_EQ (c.panel.getHeaderLabel().getText(), "Comments on v3");
}

INSTANTIATE_TEST_SUITE_P (Answers, CommentsPanelAnswer, testing::ValuesIn (RefusedAnswers::cases), NamedAfterCase());

TEST (CommentsPanel, ATrackNotOnTheServiceYetAsksNothing)
{
    CommentsRig c;
    // An empty track id means the track has no service record, so neither `setTrack` nor `reload`
    // sends a request.
    c.panel.setTrack ("a1", "p1", "");
    c.panel.reload();
    ASSERT_TRUE (c.rig.settle());
    EXPECT_EQ (c.requests(), 0);
    EXPECT_FALSE (c.panel.getStatusLabel().isVisible());
    EXPECT_EQ (c.panel.getHeaderLabel().getText(), "Comments");
}

TEST (CommentsPanel, TheChipHoversAndClicksOnlyOverItsTimecode)
{
    CommentsRig c;
    c.answer (answer (2, { comment ("1:02:03 - intro", "Ada", now) }));
    c.panel.setTrack ("a1", "p1", "t2");
    ASSERT_TRUE (MessagePump::runUntil ([&] { return c.panel.getList().getRows().size() == 1; }));

    std::vector<std::pair<double, juce::String>> clicks;
    c.panel.onTimecode = [&] (double seconds, const juce::String& label) { clicks.emplace_back (seconds, label); };

    const auto chip = c.panel.getList().getRows()[0].chip;
    c.mouse (false, chip.getCentre());
    EXPECT_EQ (c.panel.getList().getHoverIndex(), 0);
    EXPECT_EQ (c.panel.getList().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Forty pixels right of the chip is off it, so there is no hover and a click there reaches no
    // timecode callback.
    c.mouse (false, { chip.getRight() + 40.0f, chip.getCentreY() });
    EXPECT_EQ (c.panel.getList().getHoverIndex(), -1);
    c.mouse (true, { chip.getRight() + 40.0f, chip.getCentreY() });
    EXPECT_TRUE (clicks.empty());

    // A click 1.5 pixels left of the chip's edge still counts, so the chip's hit area is a little
    // wider than the chip. "1:02:03" passes 3723 seconds.
    c.mouse (true, { chip.getX() - 1.5f, chip.getY() });
    ASSERT_EQ (clicks.size(), 1u);
    EXPECT_EQ (clicks[0].first, 3723.0);
    EXPECT_EQ (clicks[0].second, "1:02:03");
}

TEST (CommentsPanel, RefreshesEveryThirtySecondsOnlyWhileItsOwnFlagIsSet)
{
    CommentsRig c;
    juce::Component parent;
    // Auto-refresh follows the panel's own visibility, set here under a parent that is never
    // shown.
    parent.addChildComponent (c.panel);
    c.panel.setVisible (true);
    EXPECT_TRUE (c.panel.isRefreshing());
    c.panel.setVisible (false);
    EXPECT_FALSE (c.panel.isRefreshing());
}

TEST (CommentsPanel, ParsesLenientlyAndFormatsAges)
{
    const auto parsed =
        parseComment (JsonReader::read (R"({"text":"hi","replies":[{"userName":"Ben","replies":[{"text":"deep"}]}]})"));
    EXPECT_EQ (parsed.text, "hi");
    EXPECT_EQ (parsed.dateCreated, 0);
    EXPECT_FALSE (parsed.deletedUser);
    ASSERT_EQ (parsed.replies.size(), 1u);
    ASSERT_EQ (parsed.replies[0].replies.size(), 1u);
    EXPECT_EQ (parsed.replies[0].replies[0].text, "deep");

    const juce::int64 base = 1767323045000;
    const juce::int64 minute = 60000, hour = 60 * minute, day = 24 * hour;
    // Under one minute reads as now, and so does a future date. Each unit rounds down: 23 h 59 m
    // gives 23h and 34 days gives 4w. From 35 days the age is counted in months, so 400 days gives
    // 13mo.
    const std::pair<juce::int64, const char*> ages[] = {
        { 59999, "now" },
        { -5000, "now" },
        { minute, "1m" },
        { 59 * minute, "59m" },
        { 23 * hour + 59 * minute, "23h" },
        { 6 * day, "6d" },
        { 7 * day, "1w" },
        { 34 * day, "4w" },
        { 35 * day, "1mo" },
        { 400 * day, "13mo" },
    };

    for (const auto& [age, text] : ages)
        EXPECT_EQ (formatAge (base - age, base), text) << age;

    // A date of zero or below counts as unset and gives an empty text.
    EXPECT_EQ (formatAge (0, base), "");
    EXPECT_EQ (formatAge (-1, base), "");
}

TEST (CommentsPanel, AWordWiderThanTheListBreaksInsteadOfBeingCut)
{
    const auto lookAndFeel = sharedLookAndFeel();
    const std::map<juce::String, juce::Image> avatars;
    CommentsList list (avatars);

    CommentsAnswer::Comment pasted;
    // A 640-character run with no spaces is wider than a 300-pixel list and has to be broken.
    pasted.text =
        "0:12 https://velmora.example/share/" + juce::String::repeatedString ("0123456789abcdef", 40) + " end";
    list.comments = { pasted };
    list.layoutRows (300);

    const auto& row = list.getRows().front();
    EXPECT_EQ (row.label, "0:12");
    EXPECT_GT (row.layout.getNumLines(), 5);

    for (int i = 0; i < row.layout.getNumLines(); ++i)
        EXPECT_LE (row.layout.getLine (i).getLineBoundsX().getEnd(), row.textWidth + 0.5f) << i;
}

namespace
{
    /** The characters a row lays out: the glyphs of its layout's runs. */
    int charactersLaidOut (const CommentsList::Row& row)
    {
        // Glyphs are counted over every run of every line, so this is the text the row actually
        // laid out, not the text it holds.
        auto glyphs = 0;

        for (int i = 0; i < row.layout.getNumLines(); ++i)
            for (const auto* run : row.layout.getLine (i).runs)
                glyphs += run->glyphs.size();

        return glyphs;
    }
} // namespace

// A comment of 100,000 characters (one pasted word, or many words) is kept as about a screenful: its row lays
// out no more, where the whole text held the message thread for a tenth of a second at every answer and
// resize, a megabyte for ten seconds.
TEST (CommentsPanel, ALongCommentLaysOutNoMoreThanAScreenful)
{
    CommentsRig c;
    // Two kinds of long text: one 100,000-character word, and 100,000 characters of five-letter
    // words after a timecode.
    const auto word = juce::String::repeatedString ("x", 100000);
    const auto words = juce::String::repeatedString ("word ", 20000);
    c.answer (answer (
        2, { comment (word, "Ada", now), comment ("0:12 " + words, "Ben", now), comment ("short", "Cy", now) }));

    c.panel.setTrack ("a1", "p1", "t2");
    ASSERT_TRUE (c.waitForAnswers (1));
    ASSERT_TRUE (MessagePump::runUntil ([&] { return c.panel.getList().getRows().size() == 3; }));

    // Checked at two widths, because every resize lays the rows out again.
    for (const auto width : { 368, 200 })
    {
        c.panel.setSize (width, 280);
        const auto& rows = c.panel.getList().getRows();

        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_LE (rows[i].comment->text.length(), OutsideText::commentCharacters) << i;
            EXPECT_GT (charactersLaidOut (rows[i]), OutsideText::commentCharacters / 2) << i;
            // Each long text is cut to at most `commentCharacters`, and more than half of that is
            // still laid out, so the cut does not empty the row.
            EXPECT_LE (charactersLaidOut (rows[i]), OutsideText::commentCharacters) << i;
        }

        EXPECT_TRUE (rows[0].comment->text.startsWith ("xxxx"));
        EXPECT_EQ (rows[1].label, "0:12");
        // A short comment lays out all its 5 characters.
        EXPECT_EQ (charactersLaidOut (rows[2]), 5);
    }
}

// A picture host that hangs holds one network thread at most: the user's own requests still get through,
// whatever the number of authors.
TEST (CommentsPanel, AvatarsOfAHangingPictureHostLeaveTheUsersRequestsAThread)
{
    CommentsRig c;
    auto pictureHost = std::make_shared<FakeVelmoraService::Hold>();
    juce::StringArray comments;

    for (int index = 0; index < 20; ++index)
    {
        const auto name = "author-" + juce::String (index) + ".png";
        auto reply = EditorRig::pictureReply();
        // All twenty pictures share one hold, so `getHeldCount` counts the picture requests in
        // flight at once.
        reply.hold = pictureHost;
        c.rig.service.setDefaultReply ("/pictures/" + name, reply);
        comments.add (comment ("hello", "Author", now, c.picture (name.toRawUTF8())));
    }

    c.answer (R"({"result":{"versionNumber":2,"comments":[)" + comments.joinIntoString (",") + "]}}");
    c.panel.setTrack ("a1", "p1", "t2");
    ASSERT_TRUE (MessagePump::runUntil ([&pictureHost] { return pictureHost->getHeldCount() >= 1; }, 20000));

    bool answered = false;
    // A request of the user's own, sent while the picture host hangs, must still be answered.
    c.rig.answer ("pluginListProjects", R"({"result":{"projects":[]}})");
    c.rig.processor.accountScope.call ("pluginListProjects", juce::var(),
                                       [&answered] (const VelmoraApi::Result&) { answered = true; });

    const auto gotThrough = MessagePump::runUntil ([&answered] { return answered; }, 10000);
    const auto heldAtOnce = pictureHost->getHeldCount();
    pictureHost->release();

    EXPECT_TRUE (gotThrough) << "the user's request waited behind the avatars";
    // Only one avatar request was held at a time, which leaves the other network threads for the
    // user's requests.
    EXPECT_EQ (heldAtOnce, 1);
}

// Thousands of comments (an answer of the largest size holds 56,000) are laid out a bounded share at a time,
// the rest on the next turns of the message loop, where the whole list held the message thread for seconds
// at every answer and resize. A new layout meanwhile starts over.
TEST (CommentsPanel, ManyCommentsAreLaidOutABoundedShareAtATime)
{
    const auto lookAndFeel = sharedLookAndFeel();
    const std::map<juce::String, juce::Image> avatars;
    CommentsList list (avatars);

    CommentsAnswer::Comment comment;
    comment.text = "0:12 short";
    comment.userName = "Ada";
    list.comments.assign (3000, comment);
    // 3000 comments plus 1000 direct replies under the second give 4000 rows. The replies fill
    // rows 2 to 1001.
    list.comments[1].replies.assign (1000, comment);
    const size_t allRows = 4000;
    // Each step lays out at most `charactersAtOnce` characters, and each row costs at least
    // `leastCharactersOfARow`, so one step makes at most their quotient plus one rows.
    const auto mostRowsAtOnce = (size_t) (CommentsList::charactersAtOnce / CommentsList::leastCharactersOfARow) + 1;

    for (const auto width : { 300, 200 })
    {
        // The second call, at 200 wide, starts the layout over. Each call lays out at most one
        // bounded share at once.
        list.layoutRows (width);
        EXPECT_GE (list.getRows().size(), 1u);
        EXPECT_LE (list.getRows().size(), mostRowsAtOnce);
    }

    auto lastHeight = list.getHeight();
    ASSERT_TRUE (MessagePump::runUntil (
        [&]
        {
            // The list height never shrinks while later shares are added on later turns of the
            // message loop.
            EXPECT_GE (list.getHeight(), lastHeight);
            lastHeight = list.getHeight();
            return list.getRows().size() == allRows;
        }));

    const auto& rows = list.getRows();

    for (size_t i = 1; i < rows.size(); ++i)
        ASSERT_GT (rows[i].top, rows[i - 1].top) << i;

    EXPECT_TRUE (rows[2].isReply);
    EXPECT_EQ (rows.back().comment, &list.comments.back());
    EXPECT_EQ (list.getWidth(), 200);
    EXPECT_GT (list.getHeight(), rows.back().top);
    // The last row's chip maps back to its index, 3999, once the whole list is laid out.
    EXPECT_EQ (list.chipAt (rows.back().chip.getCentre()), (int) allRows - 1);
}
