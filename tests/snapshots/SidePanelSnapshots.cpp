/*
 * Snapshot tests of the side panel at 368 by 332, in its comments and stems tabs, and of the main
 * editor with the panel. The fixture signs the rig in and serves one avatar picture by default.
 * Each test either scripts the pluginListComments reply or creates LanecastProcessor stems that
 * join the processor's link. It then pumps messages until the panel reaches the wanted state and
 * saves snapshots at twice scale. Comment times are offsets from a single now, so ages are the
 * same on every snapshot of a run.
 */
#include "lanecast/LanecastProcessor.h"
#include "mixvane/ui/SidePanel.h"
#include "shared/link/LinkAtomic.h"
#include "shared/ui/VelmoraLookAndFeel.h"
#include "tests/support/Snapshot.h"
#include "tests/ui/CommentsAnswers.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/RefusedAnswers.h"

#include <gtest/gtest.h>

namespace
{
    using namespace CommentsAnswers;

    // Taken once when the file loads; every comment time is an offset from it.
    const juce::int64 now = juce::Time::currentTimeMillis();
    constexpr juce::int64 minute = 60000, hour = 60 * minute, day = 24 * hour;

    /** The side panel on its own, at the main page's default size, fed by the fake service and by live
        Lanecast instances of the same process.
    */
    class SidePanelSnapshot : public testing::Test
    {
    protected:
        // Every test starts signed in, and any avatar URL under /pictures answers with the rig's
        // picture.
        SidePanelSnapshot()
        {
            rig.signIn();
            rig.service.setDefaultReply ("/pictures/avatar.png", EditorRig::pictureReply());
        }

        juce::String picture() const { return rig.service.getBaseUrl() + "/pictures/avatar.png"; }

        // Version 3 with four top-level comments and three replies, seven rows in all. It covers
        // an hour-long timestamp, a long name, an unbroken URL, an authorless comment and a
        // colon-trailed timestamp.
        juce::String threadAnswer() const
        {
            return answer (
                3,
                { comment ("1:02:05 - the drop hits harder now, but the kick is masking the bass "
                           "around the second chorus. Can we carve a little?",
                           "Ada Lovelace", now - 2 * hour, picture(),
                           { comment ("On it, sidechain coming in the next bounce.", "Grace Hopper", now - 40 * minute),
                             comment ("0:12 love the intro pad",
                                      "Katherine Johnson-Goble with a very long display name", now - 5 * minute) }),
                  comment ("3:40 fade is too quick", "Tim", now - 3 * day, {},
                           { comment ("https://velmora.example/share/"
                                      "0123456789abcdefghijklmnopqrstuvwxyz0123456789",
                                      "Uma", now - day) }),
                  comment ("This comment's author has left.", "", now - 40 * day, {}, {}, true),
                  comment ("01:02:03: check the bass", "sam", now - 10 * day) });
        }

        // Creates a live Lanecast instance named and coloured like a DAW track and runs its timer
        // once. It then raises its link slot's peaks to 0.5 left and 0.93 right so its meter is
        // lit.
        void addStem (const juce::String& name, juce::uint32 colour, bool included = true)
        {
            // Kept in stems so each instance stays alive, and in the link, until the fixture ends.
            auto& stem = *stems.emplace_back (std::make_unique<LanecastProcessor> (rig.environment));
            juce::AudioProcessor::TrackProperties properties;
            properties.name = name;
            properties.colour = juce::Colour (colour);
            stem.updateTrackProperties (properties);
            stem.included = included;
            stem.timerCallback();
            LinkAtomic::raisePeak (rig.processor.link.getView()->slots[stem.link.getSlotIndex()].peakLeft, 0.5f);
            LinkAtomic::raisePeak (rig.processor.link.getView()->slots[stem.link.getSlotIndex()].peakRight, 0.93f);
        }

        // The reply is scripted before setTrack so the request that setTrack starts finds it. The
        // snapshot waits both for the given condition and for the rig to settle.
        void showComments (const juce::String& body, const std::function<bool()>& settled, const juce::String& name)
        {
            rig.answer ("pluginListComments", body);
            panel.comments.setTrack ("a1", "p1", "t2");
            ASSERT_TRUE (MessagePump::runUntil (settled)) << name;
            ASSERT_TRUE (rig.settle()) << name;
            Snapshot::save (panel, name, 2.0f);
        }

        void showStems (const juce::String& name)
        {
            // Ticks the stems list so it reads the link before the tab is shown.
            panel.getStems().tick();
            panel.selectTab (true);
            Snapshot::save (panel, name, 2.0f);
        }

        // First member, so it is built before the panel and destroyed after it.
        std::shared_ptr<VelmoraLookAndFeel> lookAndFeel = sharedLookAndFeel();
        EditorRig rig;
        SidePanel panel { rig.processor.accountScope, rig.processor.link, rig.environment.clock };
        std::vector<std::unique_ptr<LanecastProcessor>> stems;

        // The main page's default side panel size, as on the SidePanel close-up in the names
        // tests.
        void SetUp() override { panel.setBounds (0, 0, 368, 332); }
    };
} // namespace

TEST_F (SidePanelSnapshot, CommentsWithRepliesChipsAndAvatars)
{
    // The comments tab is the default, so no tab is selected here.
    showComments (
        threadAnswer(), [this] { return panel.comments.getList().getRows().size() == 7; }, "side-comments");

    // The hovered chip is underlined.
    auto& list = panel.comments.getList();
    // A synthetic mouse move to the centre of the first row's timestamp chip puts it in its
    // hovered state.
    const auto position = list.getRows()[0].chip.getCentre();
    list.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f,
                                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY, &list, &list, juce::Time(), position,
                                      juce::Time(), 0, false));
    panel.showStatus ("Sent 1:02:05 to your DAW");
    Snapshot::save (panel, "side-comments-hover-and-status", 2.0f);
}

TEST_F (SidePanelSnapshot, CommentsEmptyAndErrorStates)
{
    const auto& status = panel.comments.getStatusLabel();
    // Version 0 gives the no-version message.
    showComments (
        answer (0, {}), [&] { return status.getText().startsWith ("No version"); }, "side-comments-no-version");

    // Clearing the track first makes the next setTrack start a fresh load.
    panel.comments.setTrack ({}, {}, {});
    showComments (
        answer (4, {}), [&] { return status.getText().startsWith ("No comments"); }, "side-comments-none");

    panel.comments.setTrack ({}, {}, {});
    rig.answer ("pluginListComments", "{}", 0);
    // The connection closes at once, so the load fails with the unreachable message.
    rig.service.setDefaultReply ("/functions/pluginListComments",
                                 ServiceTest::behaviourReply (FakeVelmoraService::Behaviour::closeAtOnce));
    panel.comments.setTrack ("a1", "p1", "t2");
    // Saved straight after setTrack, before pumping, to catch the loading state.
    Snapshot::save (panel, "side-comments-loading", 2.0f);
    ASSERT_TRUE (MessagePump::runUntil ([&] { return status.getText().startsWith ("Can't reach"); }));
    Snapshot::save (panel, "side-comments-error", 2.0f);

    panel.comments.setTrack ({}, {}, {});
    // A body with an invalid UTF-8 byte is refused, giving the unexpected-reply message.
    rig.service.script ("/functions/pluginListComments", RefusedAnswers::reply (RefusedAnswers::anInvalidUtf8Byte,
                                                                                R"("versionNumber":4,"comments":[])"));
    panel.comments.setTrack ("a1", "p1", "t2");
    ASSERT_TRUE (MessagePump::runUntil ([&] { return status.getText().startsWith ("Unexpected"); }));
    Snapshot::save (panel, "side-comments-refused", 2.0f);
}

TEST_F (SidePanelSnapshot, StemsListAndItsStates)
{
    panel.getStems().tick();
    // No Lanecast instances exist yet, so this is the empty list.
    showStems ("side-stems-empty");

    addStem ("Drums", 0xffff3b30);
    addStem ("Bass", 0xff27aae1, false);
    addStem ("Lead Vocal with a rather long track name that will not fit", 0xffaf52de);
    // Colour 0 gives a stem with no track colour.
    addStem ("Room Mics", 0);
    panel.getStems().tick();
    showStems ("side-stems");

    // Three more stems, seven in all, for the filter snapshots.
    for (const auto* name : { "Keys", "Pads", "Strings" })
        addStem (name, 0xff34c759);

    panel.getStems().tick();
    showStems ("side-stems-filter");

    // The second argument sends the change notification, and runPending lets the list apply the
    // filter.
    panel.getStems().getFilterField().setText ("s", true);
    ASSERT_TRUE (MessagePump::runPending());
    showStems ("side-stems-filtered");
}

TEST_F (SidePanelSnapshot, StemsOfTheSecondInstance)
{
    addStem ("Drums", 0xffff3b30);
    // Moving the clock on one tick makes the next link side younger than the panel's own.
    rig.environment.clock.advance (1);

    // A second mix side of the same process, whose panel shows the stems tab as it looks on a
    // non-primary instance.
    LanecastLink::MixSide younger (rig.environment);
    SidePanel second (rig.processor.accountScope, younger, rig.environment.clock);
    second.setBounds (panel.getBounds());
    second.getStems().tick();
    second.selectTab (true);
    Snapshot::save (second, "side-stems-not-primary", 2.0f);
}

TEST_F (SidePanelSnapshot, MainPageWithTheSidePanel)
{
    // The target, the reply and the stems are all in place before the editor opens, so its first
    // load finds them.
    rig.processor.setTarget (EditorRig::linkedTarget());
    rig.answer ("pluginListComments", threadAnswer());
    addStem ("Drums", 0xffff3b30);
    addStem ("Bass", 0xff27aae1);

    auto& editor = rig.open();
    const auto& list = editor.getSidePanel().comments.getList();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return list.getRows().size() == 7; }));
    ASSERT_TRUE (rig.settle());

    // 760 by 600 comes first, and the last size leaves the editor at 720 by 480.
    for (const auto& [width, height] : { std::pair (760, 600), std::pair (1600, 1100), std::pair (720, 480) })
    {
        editor.setSize (width, height);
        Snapshot::save (editor, "mixvane-4-main-comments-" + juce::String (width) + "x" + juce::String (height));
    }

    // Switches to the stems tab and restores the middle size for its snapshot.
    editor.getSidePanel().selectTab (true);
    editor.setSize (760, 600);
    Snapshot::save (editor, "mixvane-4-main-stems-760x600");
}
