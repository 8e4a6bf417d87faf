/*
 * Snapshot tests that render each view showing a name once for every script listed in the
 * instantiation at the end, so non-Latin, right-to-left and emoji text can be checked image by
 * image. The fixture constructor builds everything from the current parameter. It seeds a fake
 * account with two projects of one artist and scripts a single-comment reply. Each test then signs
 * in or opens the editor, pumps messages until the view reaches the wanted state, and saves
 * snapshots at three editor sizes.
 */
#include "mixvane/ui/SidePanel.h"
#include "shared/ui/VelmoraLookAndFeel.h"
#include "tests/support/FakeVelmoraAccount.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/Snapshot.h"
#include "tests/ui/CommentsAnswers.h"
#include "tests/ui/EditorRig.h"

#include <gtest/gtest.h>

// Every view that shows a name, with the names of one script: the sign-in confirmation, the project cards,
// the header with its initials, the track card, and the comments.
namespace
{
    using Editor = AudioPluginAudioProcessorEditor;

    // One parameter set of text to show; only name is not shown, and it labels the case and every
    // snapshot file.
    struct Names
    {
        const char* name; // the script
        const char* account;
        const char* artist;
        const char* project;
        const char* otherProject; // beside it on the project grid, to be told apart
        const char* track;
        const char* commenter;
        const char* comment;
    };

    // Lets gtest print a parameter as its script label rather than as a struct of raw bytes.
    void PrintTo (const Names& names, std::ostream* stream)
    {
        *stream << names.name;
    }

    // The literals are UTF-8, and going through CharPointer_UTF8 makes JUCE decode them as UTF-8
    // instead of as single-byte characters.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    // The three editor sizes each state is saved at, from smallest to largest.
    constexpr struct
    {
        int width, height;
    } sizes[] = { { 720, 480 }, { 760, 600 }, { 1600, 1100 } };

    class NamesInScriptsSnapshot : public testing::TestWithParam<Names>
    {
    protected:
        NamesInScriptsSnapshot()
        {
            const auto& names = GetParam();
            // JSON::toString quotes and escapes the title so any script gives valid JSON;
            // versionCount 7 is what HeaderTrackCardAndComments waits for.
            const juce::String trackJson = R"json({"title":)json" + juce::JSON::toString (utf8 (names.track)) +
                                           R"json(,"versionCount":7,"trackId":"t2"})json";
            // Project p1 holds the one track, while p2 sits empty beside it with an almost
            // identical name.
            account->addProject (
                { "a1", utf8 (names.artist), "p1", utf8 (names.project), "", "Member", { trackJson } });
            account->addProject ({ "a1", utf8 (names.artist), "p2", utf8 (names.otherProject), "", "Member", {} });

            // Version 7 with one comment posted an hour ago (3600000 ms), its text opening with a
            // 0:42 timestamp.
            rig.answer ("pluginListComments",
                        CommentsAnswers::answer (
                            7, { CommentsAnswers::comment ("0:42 " + utf8 (names.comment), utf8 (names.commenter),
                                                           juce::Time::currentTimeMillis() - 3600000) }));
        }

        // The ids match the seeded artist a1, project p1 and track t2, so the editor finds them in
        // the fake account.
        TrackTarget target() const
        {
            const auto& names = GetParam();
            return { "a1", "p1", "t2", utf8 (names.artist), utf8 (names.project), utf8 (names.track), "" };
        }

        void signIn()
        {
            // Signs in as u1 under the script's account name, with an id token valid for an hour
            // past the rig clock, so the editor opens signed in.
            rig.processor.session =
                SignedInSession ("u1", utf8 (GetParam().account))
                    .withIdTokenUntil (rig.environment.clock.currentTimeMillis() + SignedInSession::anHour);
        }

        void saveAtEverySize (Editor& editor, const juce::String& state)
        {
            for (const auto& size : sizes)
            {
                editor.setSize (size.width, size.height);
                // Files read names-<script>-<state>-<width>x<height>, for example
                // names-Greek-1-projects-760x600.
                Snapshot::save (editor, juce::String ("names-") + GetParam().name + "-" + state + "-" +
                                            juce::String (size.width) + "x" + juce::String (size.height));
            }
        }

        EditorRig rig;
        // Declared after rig, so rig.service already exists when the fake account attaches to it.
        std::shared_ptr<FakeVelmoraAccount> account = FakeVelmoraAccount::attachTo (rig.service);
    };
} // namespace

TEST_P (NamesInScriptsSnapshot, SignInConfirmation)
{
    auto& editor = rig.open();
    // The link can only be claimed once the login view shows its code.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getLoginView().getState() == LoginView::codeShown; }));
    account->claimNewestLink (utf8 (GetParam().account));
    // Drives the login view's polling by hand, twice, instead of waiting for its timer.
    editor.getLoginView().timerCallback();
    editor.getLoginView().timerCallback();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return editor.getLoginView().getState() == LoginView::confirmAccount; }));
    saveAtEverySize (editor, "0-sign-in-claimed");
}

TEST_P (NamesInScriptsSnapshot, ProjectCards)
{
    signIn();
    auto& editor = rig.open();
    // The new tile shows only once the project grid has loaded.
    ASSERT_TRUE (MessagePump::runUntil (
        [&] { return editor.getAccount().isKnown() && editor.getProjectPicker().getGrid().showNewTile; }));
    ASSERT_TRUE (rig.settle());
    saveAtEverySize (editor, "1-projects");
}

TEST_P (NamesInScriptsSnapshot, HeaderTrackCardAndComments)
{
    signIn();
    rig.processor.setTarget (target());
    auto& editor = rig.open();
    // A version count of 7 proves the seeded track, not a default, reached the editor.
    ASSERT_TRUE (MessagePump::runUntil (
        [&] { return editor.getAccount().isKnown() && editor.getProject().tracks.front().versionCount == 7; }));
    ASSERT_TRUE (rig.settle());
    saveAtEverySize (editor, "4-main");

    // A separate panel at the side panel's size, sharing the processor's scope, link and clock,
    // gives a close-up of the comment.
    SidePanel panel { rig.processor.accountScope, rig.processor.link, rig.environment.clock };
    panel.setBounds (0, 0, 368, 332);
    panel.comments.setTrack ("a1", "p1", "t2");
    ASSERT_TRUE (MessagePump::runUntil ([&] { return panel.comments.getList().getRows().size() == 1; }));
    ASSERT_TRUE (rig.settle());
    Snapshot::save (panel, juce::String ("names-") + GetParam().name + "-side-comments", 2.0f);
}

// Latin is the baseline. The last case mixes two right-to-left scripts with emoji across fields.
INSTANTIATE_TEST_SUITE_P (
    Scripts, NamesInScriptsSnapshot,
    testing::Values (Names { "Latin", "Ada Lovelace", "The Lanterns", "Night Drive", "Night Drive II", "Harbour Lights",
                             "Grace Hopper", "the drop hits harder now" },
                     Names { "Cyrillic", "Анна Петрова", "Северный Ветер", "Ночная Дорога", "Ночная Дорога II",
                             "Огни Гавани", "Борис Смирнов", "бас слишком громкий" },
                     Names { "Japanese", "山田 さくら", "夜の灯り", "夜のドライブ", "夜のドライブ II", "港の灯り",
                             "佐藤 健", "ベースが大きすぎる" },
                     Names { "Greek", "Ελένη Παππά", "Οι Φανοί", "Νυχτερινή Διαδρομή", "Νυχτερινή Διαδρομή II",
                             "Φώτα του Λιμανιού", "Νίκος", "το μπάσο είναι δυνατό" },
                     Names { "HebrewArabicEmoji", "דוד כהן", "سارة 🎧", "لیلة", "לילה 🎸", "أضواء", "Mira 🔥", "🎶 nice" }),
    NamedAfterCase());
