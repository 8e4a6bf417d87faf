/*
 * Tests of the track picker and the track card. They run against an editor rig whose service and
 * account are fakes. TrackRig signs in, registers three projects on the fake account and records
 * each new-track request. The picker tests then call load, pump messages until the asynchronous
 * answer has been handled, and inspect the status label, the list and the callbacks. A
 * parameterised suite scripts raw bytes for the pluginListTracks answer to decide which answers
 * are listed and which fail with a retry. The TrackCard tests cover its text lines, version-name
 * suggestions, menu ids, the name editor and its layout.
 */
#include "mixvane/ui/TrackCard.h"
#include "mixvane/ui/TrackPickerView.h"
#include "tests/support/FakeVelmoraAccount.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/ui/EditorRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
    // Builds a project with fixed names and ids. Each track gets its title, the loop index as its
    // second member and an id counted from one, so {"Intro", "Song"} gives t1 and t2.
    Model::Project projectWith (const juce::StringArray& titles, const juce::String& role = "Member")
    {
        Model::Project project;
        project.projectName = "Night Drive";
        project.artistName = "The Lanterns";
        project.projectId = "p1";
        project.artistId = "a1";
        project.role = role;

        for (int index = 0; index < titles.size(); ++index)
            project.tracks.push_back ({ titles[index], index, "t" + juce::String (index + 1) });

        return project;
    }

    /** Every item of a menu with its id, headers and separators left out. */
    std::vector<std::pair<int, juce::String>> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<std::pair<int, juce::String>> items;

        // Headers and separators carry no choosable id, so they are skipped. The tests then count
        // and compare only the items a user could pick.
        for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
        {
            const auto& item = iterator.getItem();

            if (! item.isSectionHeader && ! item.isSeparator)
                items.push_back ({ item.itemID, item.text });
        }

        return items;
    }

    // Members are initialised in declaration order: the account attaches to rig.service and the
    // picker takes rig.processor.accountScope, so rig must stay declared first.
    struct TrackRig
    {
        TrackRig()
        {
            rig.signIn();
            // p1 has two tracks given as JSON, p2 has none, and p3 has none under the Creative
            // role. The empty-project and collaborator tests rely on exactly these three.
            account->addProject ({ "a1",
                                   "The Lanterns",
                                   "p1",
                                   "Night Drive",
                                   "",
                                   "Member",
                                   { R"({"title":"Intro","versionCount":1,"trackId":"t1"})",
                                     R"({"title":"Harbour Lights","versionCount":3,"trackId":"t2"})" } });
            account->addProject ({ "a1", "The Lanterns", "p2", "Empty EP", "", "Member", {} });
            account->addProject ({ "a2", "Mira Vale", "p3", "Glasshouse", "", "Creative", {} });
            picker.setSize (712, 460);
            // Records the project and title of each new-track request; the image argument is
            // ignored.
            picker.onNewTrack = [this] (const Model::Project& project, const juce::String& title, const juce::Image&) {
                newTracks.push_back ({ project, title });
            };
        }

        EditorRig rig;
        std::shared_ptr<FakeVelmoraAccount> account = FakeVelmoraAccount::attachTo (rig.service);
        TrackPickerView picker { rig.processor.accountScope };
        std::vector<std::pair<Model::Project, juce::String>> newTracks;
    };
} // namespace

//==============================================================================
TEST (TrackPicker, ListsTheTracksWithTheirVersionsAndHandsTheChosenOneOver)
{
    TrackRig rig;
    std::vector<int> chosen;
    rig.picker.onTrackChosen = [&] (const Model::Project& project, int index, const juce::Image&)
    {
        EXPECT_EQ (project.tracks.size(), 2u);
        chosen.push_back (index);
    };

    rig.picker.load ({ "a1", "The Lanterns", "p1", "Night Drive", "", "Member" }, {});
    // The loading text is set synchronously by load, before any answer has arrived.
    EXPECT_EQ (rig.picker.getStatusLabel().getText(), "Loading tracks...");
    // Pumps messages until the fake answer fills the list; ASSERT stops the test if it never does.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.picker.getList().tracks.size() == 2; }));
    EXPECT_FALSE (rig.picker.getStatusLabel().isVisible());
    // Two rows in 104 pixels make 52 per row. So y 0..51 is row 0, 52..103 is row 1, and 104 or a
    // negative y hits no row (-1).
    EXPECT_EQ (rig.picker.getList().getHeight(), 104);

    auto& list = rig.picker.getList();
    EXPECT_EQ (list.rowAt (51), 0);
    EXPECT_EQ (list.rowAt (52), 1);
    EXPECT_EQ (list.rowAt (104), -1);
    EXPECT_EQ (list.rowAt (-1), -1);

    // Calling the list's click callback directly stands in for a mouse click and must reach
    // onTrackChosen with the same index.
    list.onTrackClicked (1);
    EXPECT_EQ (chosen, std::vector<int> { 1 });
}

TEST (TrackPicker, VersionLinesCountAndNameTheNextBounce)
{
    // A count of n names v(n+1) as the next bounce, with "version" singular only for 1. Zero gets
    // its own sentence and names v1.
    EXPECT_EQ (TrackPickerView::List::versionLine (1), "1 version. Next bounce: v2");
    EXPECT_EQ (TrackPickerView::List::versionLine (3), "3 versions. Next bounce: v4");
    EXPECT_EQ (TrackPickerView::List::versionLine (0), "No versions yet. Your bounce will be v1");
}

TEST (TrackPicker, AnEmptyProjectOpensTheNameFieldWithTheProjectsNameUnlessTheUserIsACollaborator)
{
    TrackRig rig;
    rig.picker.load ({ "a1", "The Lanterns", "p2", "Empty EP", "", "Member" }, {});
    // The empty project p2 switches the picker into creating mode with the name field prefilled by
    // the project's name.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.picker.isCreating(); }));
    EXPECT_EQ (rig.picker.getStatusLabel().getText(), "No track yet. Its first bounce will add it to Velmora.");
    EXPECT_EQ (rig.picker.getNameEditor().getText(), "Empty EP");

    rig.picker.createTrack();
    ASSERT_EQ (rig.newTracks.size(), 1u);
    EXPECT_EQ (rig.newTracks[0].second, "Empty EP");
    EXPECT_EQ (rig.newTracks[0].first.projectId, "p2");

    // Under the Creative role the new-track button is hidden, and the picker stays out of creating
    // mode even though p3 has no tracks.
    rig.picker.load ({ "a2", "Mira Vale", "p3", "Glasshouse", "", "Creative" }, {});
    EXPECT_FALSE (rig.picker.getNewTrackButton().isVisible());
    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.picker.getStatusLabel().getText().startsWith ("No track"); }));
    // Settling lets any pending work finish, so a late switch into creating mode would show up in
    // the check below.
    ASSERT_TRUE (rig.rig.settle());
    EXPECT_FALSE (rig.picker.isCreating());
}

// The name labels the generated test through NamedAfterCase.
struct PickerAnswerCase
{
    const char* name;
    // A function, so each run builds its bytes afresh.
    std::function<juce::MemoryBlock()> body; // the bytes of the "pluginListTracks" answer
    juce::StringArray titles;                // listed; none when the answer fails
};

class TrackPickerAnswer : public testing::TestWithParam<PickerAnswerCase>
{
};

namespace
{
    // Copies the UTF-8 bytes of the text without its terminating null.
    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    /** A tracks answer of Night Drive whose one track's title is the JSON text given, written as it is. */
    juce::MemoryBlock answerWithTitle (const char* titleJson)
    {
        // The title is spliced in as raw JSON, so a case can put escapes or a placeholder byte
        // inside the string.
        return bytesOf (
            juce::String (R"({"result":{"project":{"projectName":"Night Drive","artistName":"The Lanterns",)"
                          R"("projectId":"p1","artistId":"a1"},"role":"Member","tracks":[{"title":)") +
            titleJson + R"(,"versionCount":1,"trackId":"t1"}]}})");
    }

    // Inserts one extra member into the result object before "tracks", to probe number range,
    // nesting depth and member count.
    juce::MemoryBlock answerWithExtra (const juce::String& memberJson)
    {
        return bytesOf (R"({"result":{"project":{"projectName":"Night Drive","artistName":"The Lanterns",)"
                        R"("projectId":"p1","artistId":"a1"},"role":"Member",)" +
                        memberJson + R"(,"tracks":[{"title":"Intro","versionCount":1,"trackId":"t1"}]}})");
    }
} // namespace

// An answer the reader refuses, or one about another project, fails with the sentence and "Try again": it is
// no empty project, whose first bounce would add a second track of a name the project already has.
TEST_P (TrackPickerAnswer, ListsOnlyTheTracksOfTheProjectAskedAbout)
{
    TrackRig rig;
    // The reply starts with an empty JSON body and then gets the case's raw bytes, so the test
    // decides every byte the reader sees.
    auto reply = ServiceTest::jsonReply (200, {});
    reply.binaryBody = GetParam().body();
    rig.rig.service.script ("/functions/pluginListTracks", reply);
    rig.picker.load ({ "a1", "The Lanterns", "p1", "Night Drive", "https://velmora.test/c.png", "Member" }, {});
    // Either outcome ends the wait: the loading text replaced by a message, or the label hidden
    // because tracks were listed.
    ASSERT_TRUE (MessagePump::runUntil (
        [&] {
            return rig.picker.getStatusLabel().getText() != "Loading tracks..." ||
                   ! rig.picker.getStatusLabel().isVisible();
        }));

    // An empty title list marks a case that must fail, and the retry button must be visible
    // exactly then.
    const auto fails = GetParam().titles.isEmpty();
    EXPECT_EQ (rig.picker.getRetryButton().isVisible(), fails);
    EXPECT_FALSE (rig.picker.isCreating());

    if (fails)
    {
        EXPECT_EQ (rig.picker.getStatusLabel().getText(), "Unexpected answer from Velmora. Try again.");
        EXPECT_TRUE (rig.picker.getList().tracks.empty());
        return;
    }

    juce::StringArray listed;

    for (const auto& track : rig.picker.getList().tracks)
        listed.add (track.title);

    EXPECT_EQ (listed, GetParam().titles);

    // The track handed over belongs to the project asked about, whatever the answer left out.
    std::vector<Model::Project> chosen;
    // Even when the answer omits the project or gives ids of another type, the handed-over project
    // must carry the ids and names that load was given.
    rig.picker.onTrackChosen = [&] (const Model::Project& project, int, const juce::Image&)
    { chosen.push_back (project); };
    rig.picker.getList().onTrackClicked (0);
    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_EQ (chosen[0].projectId, "p1");
    EXPECT_EQ (chosen[0].artistId, "a1");
    EXPECT_EQ (chosen[0].projectName, "Night Drive");
    EXPECT_EQ (chosen[0].artistName, "The Lanterns");
}

INSTANTIATE_TEST_SUITE_P (
    Answers, TrackPickerAnswer,
    testing::Values (
        PickerAnswerCase { "Whole", [] { return answerWithTitle (R"("Intro")"); }, { "Intro" } },
        PickerAnswerCase {
            "WithoutItsProject",
            [] { return bytesOf (R"({"result":{"role":"Member","tracks":[{"title":"Intro","trackId":"t1"}]}})"); },
            { "Intro" } },
        PickerAnswerCase { "IdsOfAnotherType",
                           []
                           {
                               // projectId as an object and artistId as an array are not strings,
                               // yet the track is still listed.
                               return bytesOf (
                                   R"({"result":{"project":{"projectName":"Night Drive","artistName":"The Lanterns",)"
                                   R"("projectId":{"id":"p1"},"artistId":["a1"]},"tracks":[{"title":"Intro"}]}})");
                           },
                           { "Intro" } },
        PickerAnswerCase {
            "AnotherProject",
            [] { return bytesOf (R"({"result":{"project":{"projectId":"p9","artistId":"a1"},"tracks":[]}})"); },
            {} },
        PickerAnswerCase {
            "AnotherArtist",
            [] { return bytesOf (R"({"result":{"project":{"projectId":"p1","artistId":"a9"},"tracks":[]}})"); },
            {} },
        // JavaScript writes half an emoji for a text cut inside one: it reads as the replacement character.
        PickerAnswerCase { "ALoneSurrogate",
                           [] { return answerWithTitle (R"("Intro \ud83d")"); },
                           { juce::String (juce::CharPointer_UTF8 ("Intro \xef\xbf\xbd")) } },
        PickerAnswerCase { "ALoneLowSurrogateBeforeAPair",
                           [] { return answerWithTitle (R"("\ude00\ud83d\ude00")"); },
                           { juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd\xf0\x9f\x98\x80")) } },
        PickerAnswerCase { "ANumberBeyondDoubles", [] { return answerWithExtra (R"("size":1e309)"); }, {} },
        PickerAnswerCase { "AnInvalidUtf8Byte",
                           []
                           {
                               // The placeholder is overwritten in the finished bytes, so the
                               // invalid byte appears only in the body and not in any
                               // juce::String.
                               auto bytes = answerWithTitle (R"("Intro #")");
                               auto* text = static_cast<char*> (bytes.getData());
                               *std::find (text, text + bytes.getSize(), '#') = '\xff';
                               return bytes;
                           },
                           {} },
        // The answer's object and its result are two levels: 254 arrays inside make 256, 255 one too many.
        PickerAnswerCase { "Nesting256",
                           []
                           {
                               // 254 arrays plus the answer's object and its result make 256
                               // levels, which is still read.
                               return answerWithExtra (R"("deep":)" + juce::String::repeatedString ("[", 254) +
                                                       juce::String::repeatedString ("]", 254));
                           },
                           { "Intro" } },
        PickerAnswerCase { "Nesting257",
                           []
                           {
                               return answerWithExtra (R"("deep":)" + juce::String::repeatedString ("[", 255) +
                                                       juce::String::repeatedString ("]", 255));
                           },
                           {} },
        PickerAnswerCase { "AnObjectOf1025Members",
                           []
                           {
                               juce::String members;

                               // Builds "m0":0 through "m1024":0, with a comma before every member
                               // but the first: 1025 members.
                               for (int index = 0; index < 1025; ++index)
                                   members << (index == 0 ? "" : ",") << "\"m" << index << "\":0";

                               return answerWithExtra (R"("extra":{)" + members + "}");
                           },
                           {} }),
    NamedAfterCase());

TEST (TrackPicker, AnAnswerForAProjectNoLongerShownIsDropped)
{
    TrackRig rig;
    // The hold keeps this first answer back until release is called.
    auto held = ServiceTest::jsonReply (200, EditorRig::tracksAnswer ("Member", EditorRig::twoTracks));
    held.hold = std::make_shared<FakeVelmoraService::Hold>();
    rig.rig.service.script ("/functions/pluginListTracks", held);

    rig.picker.load ({ "a1", "The Lanterns", "p1", "Night Drive", "", "Member" }, {});
    // Waiting for the request to be sent ensures the p1 answer really is in flight when p2 is
    // loaded.
    ASSERT_TRUE (rig.rig.service.waitForRequestCount ("/functions/pluginListTracks", 1, 60000));
    rig.picker.load ({ "a1", "The Lanterns", "p2", "Empty EP", "", "Member" }, {});
    held.hold->release();

    // Both answers have come back once both jobs are done and their messages dispatched.
    ASSERT_TRUE (
        MessagePump::runUntil ([&] { return rig.picker.isCreating() && rig.rig.processor.pool.getNumJobs() == 0; }));
    // Dispatches any remaining messages, so a stale p1 answer would have had its chance to fill
    // the list.
    MessagePump::runPending();
    EXPECT_TRUE (rig.picker.getList().tracks.empty());
    EXPECT_TRUE (rig.picker.isCreating());
}

TEST (TrackPicker, ANewTrackBeforeTheTracksArriveTakesTheProjectFromTheSummary)
{
    TrackRig rig;
    // A 500 answer carrying an error message shows that message as the status, together with the
    // retry button.
    rig.rig.service.script ("/functions/pluginListTracks",
                            ServiceTest::jsonReply (500, R"({"error":{"message":"Down."}})"));
    rig.picker.load ({ "a1", "The Lanterns", "p1", "Night Drive", "https://velmora.test/c.png", "Member" }, {});
    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.picker.getRetryButton().isVisible(); }));
    EXPECT_EQ (rig.picker.getStatusLabel().getText(), "Down.");

    rig.picker.showNewTrackEditor (true);
    // A name of only whitespace creates nothing; the next name is trimmed before it is handed
    // over.
    rig.picker.getNameEditor().setText ("   ");
    rig.picker.createTrack();
    EXPECT_TRUE (rig.newTracks.empty());

    rig.picker.getNameEditor().setText ("  Outro ");
    rig.picker.createTrack();
    ASSERT_EQ (rig.newTracks.size(), 1u);
    EXPECT_EQ (rig.newTracks[0].second, "Outro");
    // Project fields, the cover included, come from the summary passed to load, since no track
    // answer ever arrived.
    EXPECT_EQ (rig.newTracks[0].first.projectId, "p1");
    EXPECT_EQ (rig.newTracks[0].first.artistName, "The Lanterns");
    EXPECT_EQ (rig.newTracks[0].first.cover, "https://velmora.test/c.png");
    EXPECT_FALSE (rig.picker.isCreating());
}

//==============================================================================
TEST (TrackCard, ShowsTheProjectTheTrackAndItsNextVersion)
{
    TrackCard card;
    auto project = projectWith ({ "Intro", "Song" });
    project.tracks[1].versionCount = 4;
    // The project line joins the project and artist names. The next bounce is versionCount + 1, so
    // 4 gives v5.
    card.setProject (project, 1);
    EXPECT_EQ (card.getProjectLine().getText(), "Night Drive - The Lanterns");
    EXPECT_EQ (card.getTrackTitleLabel().getText(), "Song");
    EXPECT_EQ (card.getNextLabel().getText(), "Next bounce: v5");

    // A negative count shows the checking text instead of a version number.
    project.tracks[1].versionCount = -1;
    card.setProject (project, 1);
    EXPECT_EQ (card.getNextLabel().getText(), "Checking versions...");
}

// The selected title is added after the others, so it is the last track and is selected by index
// size - 1.
struct SuggestionCase
{
    const char* selected;
    std::vector<const char*> others;
    std::vector<const char*> expected;
};

class TrackCardSuggestions : public testing::TestWithParam<SuggestionCase>
{
};

// Suggestions are the base name with each of the six version words in parentheses. Names any
// project track already has are dropped. Example: "Song" beside "Song (Instrumental)" leaves five.
TEST_P (TrackCardSuggestions, OfferTheVersionWordsTheProjectDoesNotHaveYet)
{
    juce::StringArray titles;

    for (const auto* other : GetParam().others)
        titles.add (other);

    titles.add (GetParam().selected);

    TrackCard card;
    card.setProject (projectWith (titles), titles.size() - 1);

    juce::StringArray expected;

    for (const auto* title : GetParam().expected)
        expected.add (title);

    EXPECT_EQ (card.versionNameSuggestions(), expected);
}

INSTANTIATE_TEST_SUITE_P (
    Titles, TrackCardSuggestions,
    testing::Values (SuggestionCase { "Song",
                                      { "Song (Instrumental)" },
                                      { "Song (Extended)", "Song (Radio Edit)", "Song (Acapella)", "Song (Clean)",
                                        "Song (Sped Up)" } },
                     SuggestionCase { "Song (Live) (Instrumental)",
                                      {},
                                      { "Song (Live) (Extended)", "Song (Live) (Radio Edit)", "Song (Live) (Acapella)",
                                        "Song (Live) (Clean)", "Song (Live) (Sped Up)" } },
                     SuggestionCase { " (Intro)",
                                      { " (Intro) (Instrumental)", " (Intro) (Extended)", " (Intro) (Radio Edit)",
                                        " (Intro) (Acapella)", " (Intro) (Clean)", " (Intro) (Sped Up)" },
                                      {} }));

TEST (TrackCard, TheBaseNameDropsOnlyALastGroupAtTheEnd)
{
    // Only a final parenthesised group with a name before it is dropped. " (Clean)" stays whole
    // because only a space precedes the group.
    EXPECT_EQ (TrackCard::baseTrackName ("Song (Clean)"), "Song");
    EXPECT_EQ (TrackCard::baseTrackName ("Song (Live) (Clean)"), "Song (Live)");
    EXPECT_EQ (TrackCard::baseTrackName ("Song (Live) mix"), "Song (Live) mix");
    EXPECT_EQ (TrackCard::baseTrackName (" (Clean)"), " (Clean)");
}

TEST (TrackCard, TheCreativeRoleHidesTheNewTrackSection)
{
    TrackCard card;
    card.setProject (projectWith ({ "Intro", "Song" }, "Creative"), 1);
    // Under the Creative role the menu holds only the two tracks.
    EXPECT_FALSE (card.canCreateTracks());

    const auto items = itemsOf (card.buildTrackMenu (card.versionNameSuggestions()));
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].second, "Intro");
    EXPECT_EQ (items[1].second, "Song");

    // The role check is case-sensitive: "creative" counts as a member, giving two tracks, six
    // suggestions and one more item, 9 in all.
    card.setProject (projectWith ({ "Intro", "Song" }, "creative"), 1);
    EXPECT_EQ (itemsOf (card.buildTrackMenu (card.versionNameSuggestions())).size(), 2u + 6u + 1u);
}

TEST (TrackCard, MenuIdsNeverCollideHoweverManyTracksThereAre)
{
    juce::StringArray titles;

    for (int index = 0; index < 2500; ++index)
        titles.add ("Track " + juce::String (index));

    TrackCard card;
    // 2500 tracks test that track ids stay clear of the suggestion and other-name ids, with the
    // track at 1500 selected.
    card.setProject (projectWith (titles), 1500);

    std::set<int> ids;
    const auto items = itemsOf (card.buildTrackMenu (card.versionNameSuggestions()));

    for (const auto& item : items)
        EXPECT_TRUE (ids.insert (item.first).second) << item.first;

    EXPECT_EQ (ids.size(), 2500u + 6u + 1u);

    std::vector<int> selected;
    std::vector<juce::String> named;
    card.onTrackSelected = [&] (int index) { selected.push_back (index); };
    card.onNewTrackName = [&] (const juce::String& name) { named.push_back (name); };

    // Choosing every item must report each track through onTrackSelected and each suggestion
    // through onNewTrackName. The remaining item calls neither, so named holds six.
    for (const auto& [id, text] : items)
        card.menuItemChosen (id, card.versionNameSuggestions(), titles);

    ASSERT_EQ (selected.size(), 2500u);
    EXPECT_EQ (selected[1200], 1200);
    EXPECT_EQ (named.size(), 6u);
}

TEST (TrackCard, AMenuLeftOpenWhileTheTracksChangeFindsItsTrackByTitleOrNothing)
{
    TrackCard card;
    card.setProject (projectWith ({ "A", "B", "C" }), 0);
    const auto menuTitles = juce::StringArray { "A", "B", "C" };
    const auto menuSuggestions = card.versionNameSuggestions();

    std::vector<int> selected;
    card.onTrackSelected = [&] (int index) { selected.push_back (index); };

    card.setProject (projectWith ({ "C", "A" }), 1);
    // The chosen id indexes the titles the menu was built with. The title is then looked up in the
    // current tracks: C is now at 0, while B (gone), +7 (out of range) and 0 (dismissed) select
    // nothing.
    card.menuItemChosen (TrackCard::trackItemBase + 2, menuSuggestions, menuTitles); // C, now at 0
    card.menuItemChosen (TrackCard::trackItemBase + 1, menuSuggestions, menuTitles); // B, gone
    card.menuItemChosen (TrackCard::trackItemBase + 7, menuSuggestions, menuTitles); // never in the menu
    card.menuItemChosen (0, menuSuggestions, menuTitles);                            // dismissed

    EXPECT_EQ (selected, std::vector<int> { 0 });
}

TEST (TrackCard, OtherNameOpensTheEditorOnTheBaseNameAndOnlyReturnWithANameCreates)
{
    TrackCard card;
    card.setSize (712, 112);
    card.setProject (projectWith ({ "Song (Clean)" }), 0);
    std::vector<juce::String> named;
    card.onNewTrackName = [&] (const juce::String& name) { named.push_back (name); };

    // The other-name item hides the title and opens the editor on the base name plus a space, so
    // "Song (Clean)" gives "Song ".
    card.menuItemChosen (TrackCard::otherNameItem, {}, {});
    EXPECT_TRUE (card.getNameEditor().isVisible());
    EXPECT_FALSE (card.getTrackTitleLabel().isVisible());
    EXPECT_EQ (card.getNameEditor().getText(), "Song ");

    // Ending without Return cancels and brings the title back.
    card.finishNameEdit (false);
    EXPECT_TRUE (card.getTrackTitleLabel().isVisible());

    card.menuItemChosen (TrackCard::otherNameItem, {}, {});
    card.getNameEditor().setText ("   ");
    card.finishNameEdit (true);

    card.menuItemChosen (TrackCard::otherNameItem, {}, {});
    card.getNameEditor().setText (" Song (Live) ");
    // Return with a name hands it over trimmed. The focus loss that follows must not hand it over
    // a second time, so named holds it once.
    card.finishNameEdit (true);
    card.finishNameEdit (false); // the focus loss that follows Return

    EXPECT_EQ (named, std::vector<juce::String> { "Song (Live)" });
}

TEST (TrackCard, TheLayoutOfTheEditorsCard)
{
    TrackCard card;
    card.setSize (712, 112);
    // On a 712x112 card the buttons end at x 696, a 16-pixel margin. They are 36 high at y 16 and
    // y 60, 8 apart.
    EXPECT_EQ (card.getChangeButton().getBounds(), juce::Rectangle<int> (554, 16, 142, 36));
    EXPECT_EQ (card.getRemoveButton().getBounds(), juce::Rectangle<int> (554, 60, 142, 36));
    // The text column runs from x 112 to x 538, leaving 16 pixels before the buttons.
    EXPECT_EQ (card.getProjectLine().getBounds(), juce::Rectangle<int> (112, 20, 426, 24));
    EXPECT_EQ (card.getNextLabel().getBounds(), juce::Rectangle<int> (112, 68, 426, 24));
    // The name editor starts 8 pixels left of the text column and is 32 high, centred on the
    // 112-pixel card.
    EXPECT_EQ (card.getNameEditor().getBounds(), juce::Rectangle<int> (104, 40, 434, 32));
}
