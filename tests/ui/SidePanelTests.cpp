/*
 * Checks the side panel's Comments and Stems tabs, the status line that clears itself, and the
 * locate that a click on a comment's timecode chip sends through the editor's DAW transport. The
 * tab tests build a SidePanel directly on an EditorRig's account scope, link and clock; the locate
 * test opens the whole editor. The locate test swaps the transport's MIDI output for a
 * RecordingMidiOutput so the sent bytes can be compared. MessagePump lets asynchronous answers and
 * timers run between the steps.
 */
#include "lanecast/LanecastProcessor.h"
#include "mixvane/ui/SidePanel.h"
#include "shared/ui/VelmoraLookAndFeel.h"
#include "tests/ui/CommentsAnswers.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/RecordingMidiOutput.h"

#include <gtest/gtest.h>

namespace
{
    using Editor = AudioPluginAudioProcessorEditor;

    // Builds the exact message bytes a locate is expected to send; only the four time bytes vary
    // between calls.
    std::vector<juce::uint8> locateBytes (juce::uint8 hours, juce::uint8 minutes, juce::uint8 seconds,
                                          juce::uint8 frames)
    {
        return { 0xf0, 0x7f, 0x7f, 0x06, 0x44, 0x06, 0x01, hours, minutes, seconds, frames, 0x00, 0xf7 };
    }

    // Builds a mouse-up at the centre of the row's chip and calls mouseUp directly, so no window
    // or real mouse is needed. The row index must be within getRows().
    void clickChip (CommentsList& list, int row)
    {
        const auto position = list.getRows()[(size_t) row].chip.getCentre();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f,
                                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY, &list, &list, juce::Time(), position,
                                      juce::Time(), 1, false);
        list.mouseUp (event);
    }
} // namespace

TEST (SidePanel, TabsSwitchTheViewsAndFollowTheCommentsTitleAndTheStemCount)
{
    // Declared before the rig and the panel, so it outlives them both when the test's locals are
    // destroyed.
    const auto lookAndFeel = sharedLookAndFeel();
    EditorRig rig;
    rig.signIn();
    rig.answer ("pluginListComments", CommentsAnswers::answer (3, {}));

    SidePanel panel (rig.processor.accountScope, rig.processor.link, rig.environment.clock);
    panel.setBounds (0, 0, 368, 332);

    EXPECT_EQ (panel.getCommentsTab().getButtonText(), "Comments");
    EXPECT_EQ (panel.getStemsTab().getButtonText(), "Stems");
    EXPECT_TRUE (panel.comments.isVisible());
    EXPECT_FALSE (panel.getStems().isVisible());
    // The panel is 368 by 332. A 16-pixel margin and a 28-pixel tab row put the comments at y =
    // 56, with width 368 - 32 = 336 and height 332 - 56 - 16 = 260.
    EXPECT_EQ (panel.comments.getBounds(), juce::Rectangle<int> (16, 56, 336, 260));
    EXPECT_EQ (panel.getCommentsTab().getBounds(), juce::Rectangle<int> (16, 16, SidePanel::tabWidth ("Comments"), 28));

    panel.comments.setTrack ("a1", "p1", "t2");
    const auto& commentsTab = panel.getCommentsTab();
    // The title changes only once the comments answer for version 3 has arrived, so the test waits
    // for it.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return commentsTab.getButtonText() == "Comments on v3"; }));
    EXPECT_EQ (panel.getCommentsTab().getWidth(), SidePanel::tabWidth ("Comments on v3"));
    // The Stems tab sits right after the Comments tab, so its x is the margin plus the new width.
    EXPECT_EQ (panel.getStemsTab().getX(), 16 + SidePanel::tabWidth ("Comments on v3"));

    std::vector<std::unique_ptr<LanecastProcessor>> stems;

    for (const auto* name : { "Drums", "Bass", "Keys" })
    {
        // Each stem is a processor on the rig's environment, named through its track properties
        // and given one timer call. The panel counts three of them after its next tick.
        auto& stem = *stems.emplace_back (std::make_unique<LanecastProcessor> (rig.environment));
        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        stem.updateTrackProperties (properties);
        stem.timerCallback();
    }

    // The tab text follows the stem count only when the panel ticks, which is called here by hand.
    panel.getStems().tick();
    EXPECT_EQ (panel.getStemsTab().getButtonText(), "Stems (3)");
    EXPECT_EQ (panel.getStemsTab().getWidth(), SidePanel::tabWidth ("Stems (3)"));

    panel.getStemsTab().triggerClick();
    ASSERT_TRUE (MessagePump::runPending());
    EXPECT_TRUE (panel.isStemsSelected());
    EXPECT_FALSE (panel.comments.isVisible());
    EXPECT_TRUE (panel.getStems().isVisible());
    EXPECT_EQ (panel.getStems().getNumRows(), 3);

    // Destroying the processors and ticking again takes the count out of the title.
    stems.clear();
    panel.getStems().tick();
    EXPECT_EQ (panel.getStemsTab().getButtonText(), "Stems");

    panel.setBounds (0, 0, 20, 20);
    // At 20 by 20 the margins leave no room, so the widths come out as 0, not negative.
    EXPECT_EQ (panel.comments.getWidth(), 0);
    EXPECT_EQ (panel.getStatusLabel().getWidth(), 0);
}

TEST (SidePanel, AStatusMessageIsClearedAfterItsTime)
{
    const auto lookAndFeel = sharedLookAndFeel();
    EditorRig rig;
    SidePanel panel (rig.processor.accountScope, rig.processor.link, rig.environment.clock);

    panel.showStatus ("first");
    // The second message replaces the first at once. The wait below then proves the text clears
    // after its time.
    panel.showStatus ("second");
    EXPECT_EQ (panel.getStatusLabel().getText(), "second");
    ASSERT_TRUE (MessagePump::runUntil ([&] { return panel.getStatusLabel().getText().isEmpty(); }));
}

TEST (EditorLocate, AClickOnATimecodeSendsTheLocateAndSaysSo)
{
    EditorRig rig;
    rig.signIn();
    rig.processor.setTarget (EditorRig::linkedTarget());
    rig.answer ("pluginListComments",
                CommentsAnswers::answer (7, { CommentsAnswers::comment ("1:02:05.5 the drop", "Ada", 1),
                                              CommentsAnswers::comment ("01:00:03 - outro", "Ben", 1) }));
    auto& editor = rig.open();
    ASSERT_EQ (editor.getPage(), Editor::mainPage);

    auto& side = editor.getSidePanel();
    auto& list = side.comments.getList();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return list.getRows().size() == 2; }));

    auto sent = std::make_shared<RecordingMidiOutput::Messages>();
    auto& transport = editor.getDawTransport();
    transport.host.type.type = juce::PluginHostType::Ardour;
    transport.host.executablePath = "/usr/bin/ardour8";
    // The recording output shares its list with the test through `sent`, so the test can read
    // every message the transport sends.
    transport.midiOutput = std::make_unique<RecordingMidiOutput> (sent);

    clickChip (list, 0);
    ASSERT_EQ (sent->size(), 1u);
    // The half second is dropped: the frames byte is 0, and the status shows 1:02:05.
    EXPECT_EQ (sent->back(), locateBytes (0x21, 0x02, 0x05, 0x00));
    EXPECT_EQ (side.getStatusLabel().getText(), "Sent 1:02:05 to your DAW");

    transport.host.type.type = juce::PluginHostType::AppleLogic;
    clickChip (list, 1);
    ASSERT_EQ (sent->size(), 2u);
    // Under this host type an hour of 1 is expected as a different hour byte than in the first
    // click, so the encoding depends on the host.
    EXPECT_EQ (sent->back(), locateBytes (0x22, 0x00, 0x03, 0x00));
    EXPECT_EQ (side.getStatusLabel().getText(), "Sent 01:00:03 to your DAW");

    transport.host.type.type = juce::PluginHostType::AbletonLive11;
    clickChip (list, 1);
    // With this host type nothing is sent: the count stays 2 and the status says MMC is
    // unavailable.
    EXPECT_EQ (sent->size(), 2u);
    EXPECT_EQ (side.getStatusLabel().getText(), "MMC unavailable");

    transport.host.type.type = juce::PluginHostType::Ardour;
    transport.midiOutput.reset();
    // The status is cleared first, so the text checked below can only come from this click, made
    // with no MIDI output at all.
    side.showStatus ({});
    clickChip (list, 0);
    EXPECT_EQ (side.getStatusLabel().getText(), "MMC unavailable");
}
