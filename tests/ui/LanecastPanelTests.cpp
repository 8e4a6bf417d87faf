#include "lanecast/LanecastProcessor.h"
#include "mixvane/ui/LanecastPanel.h"
#include "shared/link/LinkAtomic.h"
#include "shared/ui/ClickFocusedField.h"
#include "shared/ui/Palette.h"
#include "shared/ui/VelmoraLookAndFeel.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    /** One DAW process: the primary Mixvane instance's link handle, its stems panel and live Lanecast
        instances driven tick by tick.
    */
    struct StemsRig
    {
        explicit StemsRig (double clockStart = 1000.0)
        {
            environment.clock.set (clockStart);
            mix = std::make_unique<LanecastLink::MixSide> (environment);
            panel = std::make_unique<LanecastPanel> (mix.get(), environment.clock);
            panel->setSize (360, 300);
            panel->onCountChanged = [this] (int count) { counts.push_back (count); };
        }

        LanecastProcessor& addStem (const juce::String& trackName, juce::uint32 colour = 0xff34c759)
        {
            auto& stem = *stems.emplace_back (std::make_unique<LanecastProcessor> (environment));
            juce::AudioProcessor::TrackProperties properties;
            properties.name = trackName;
            properties.colour = juce::Colour (colour);
            stem.updateTrackProperties (properties);
            stem.timerCallback();
            return stem;
        }

        /** The Lanecast instances adopt what was asked and publish, then the panel reads the slots. */
        void tickAll()
        {
            for (auto& stem : stems)
                stem->timerCallback();

            panel->tick();
        }

        int requestCounter (int row, juce::int32 LinkSlot::*counter)
        {
            return LinkAtomic::load (mix->getView()->slots[panel->getRow (row).getSlot()].*counter);
        }

        std::shared_ptr<VelmoraLookAndFeel> lookAndFeel = sharedLookAndFeel();
        TestEnvironment environment;
        std::unique_ptr<LanecastLink::MixSide> mix;
        std::unique_ptr<LanecastPanel> panel;
        std::vector<std::unique_ptr<LanecastProcessor>> stems;
        std::vector<int> counts;
    };

    void click (juce::Button& button)
    {
        button.triggerClick();
        ASSERT_TRUE (MessagePump::runPending());
    }
} // namespace

TEST (LanecastPanel, ListsLiveStemsAndCarriesIncludeAndRenameRequestsToThem)
{
    StemsRig rig;
    rig.panel->tick();
    EXPECT_EQ (rig.counts, std::vector<int> ({ 0 }));
    EXPECT_TRUE (rig.panel->getEmptyLabel().isVisible());
    EXPECT_EQ (rig.panel->getEmptyLabel().getText(), LanecastPanel::primaryText);

    auto& drums = rig.addStem ("Drums");
    auto& bass = rig.addStem ("Bass", 0);
    rig.tickAll();

    EXPECT_EQ (rig.counts, std::vector<int> ({ 0, 2 }));
    ASSERT_EQ (rig.panel->getNumRows(), 2);
    EXPECT_FALSE (rig.panel->getEmptyLabel().isVisible());
    EXPECT_FALSE (rig.panel->getFilterField().isVisible());
    EXPECT_EQ (rig.panel->getRow (0).getNameLabel().getText(), "Bass");
    EXPECT_EQ (rig.panel->getRow (1).getNameLabel().getText(), "Drums");
    EXPECT_EQ (rig.panel->getRow (1).getBounds(), juce::Rectangle<int> (0, 42, 360, 42));

    // A stem without a colour has no dot, and its name starts where the others do.
    EXPECT_EQ (rig.panel->getRow (0).getNameLabel().getX(), rig.panel->getRow (1).getNameLabel().getX());

    click (rig.panel->getRow (1).getIncludeSwitch());
    EXPECT_EQ (rig.requestCounter (1, &LinkSlot::includeRequestCounter), 1);
    rig.tickAll();
    rig.tickAll();
    EXPECT_FALSE (drums.included.load());
    EXPECT_FALSE (rig.panel->getRow (1).getIncludeSwitch().getToggleState());
    EXPECT_NEAR (rig.panel->getRow (1).getAlpha(), 0.55f, 0.01f);
    EXPECT_EQ (rig.panel->getRow (0).getAlpha(), 1.0f);

    // Spaces only send nothing; a name is adopted, republished and shown.
    rig.panel->getRow (0).getNameLabel().setText ("   ", juce::sendNotificationSync);
    EXPECT_EQ (rig.requestCounter (0, &LinkSlot::renameRequestCounter), 0);
    rig.panel->getRow (0).getNameLabel().setText ("  Sub Bass ", juce::sendNotificationSync);
    EXPECT_EQ (rig.requestCounter (0, &LinkSlot::renameRequestCounter), 1);
    rig.tickAll();
    rig.tickAll();
    EXPECT_EQ (bass.getStemName(), "Sub Bass");
    EXPECT_EQ (rig.panel->getRow (0).getNameLabel().getText(), "Sub Bass");
}

TEST (LanecastPanel, TheSwitchKeepsTheUsersChoiceFor600MsAcrossTheCountersWrap)
{
    // The click lands 100 ms before the 32-bit millisecond counter wraps.
    StemsRig rig (4294967296.0 - 100.0);
    rig.addStem ("Keys");
    rig.panel->tick();
    auto& includeSwitch = rig.panel->getRow (0).getIncludeSwitch();
    ASSERT_TRUE (includeSwitch.getToggleState());

    click (includeSwitch);

    // The Lanecast instance has not adopted it: the slot still says included.
    rig.panel->tick();
    EXPECT_FALSE (includeSwitch.getToggleState());
    rig.environment.clock.advance (599);
    rig.panel->tick();
    EXPECT_FALSE (includeSwitch.getToggleState());
    rig.environment.clock.advance (1);
    rig.panel->tick();
    EXPECT_TRUE (includeSwitch.getToggleState());
}

TEST (LanecastPanel, OnlyThePrimaryListsStemsAndTheOtherSaysWhy)
{
    StemsRig rig;
    rig.addStem ("Drums");
    rig.environment.clock.advance (1);

    LanecastLink::MixSide younger (rig.environment);
    LanecastPanel secondary (&younger, rig.environment.clock);
    std::vector<int> secondaryCounts;
    secondary.onCountChanged = [&] (int count) { secondaryCounts.push_back (count); };

    rig.tickAll();
    secondary.tick();
    EXPECT_EQ (rig.panel->getNumRows(), 1);
    EXPECT_EQ (secondary.getNumRows(), 0);
    EXPECT_EQ (secondaryCounts, std::vector<int> ({ 0 }));
    EXPECT_TRUE (secondary.getEmptyLabel().isVisible());
    EXPECT_EQ (secondary.getEmptyLabel().getText(), LanecastPanel::notPrimaryText);

    // When the primary goes, the other one takes over the list.
    rig.panel.reset();
    rig.mix.reset();
    secondary.tick();
    EXPECT_EQ (secondary.getNumRows(), 1);
    EXPECT_EQ (secondary.getEmptyLabel().getText(), LanecastPanel::primaryText);
    EXPECT_EQ (secondaryCounts, std::vector<int> ({ 0, 1 }));

    LanecastPanel withoutLink (nullptr, rig.environment.clock);
    withoutLink.tick();
    EXPECT_EQ (withoutLink.getEmptyLabel().getText(), LanecastPanel::notPrimaryText);
}

TEST (LanecastPanel, TheFilterShowsAboveFiveStemsAndIsClearedWhenItHides)
{
    StemsRig rig;

    for (const auto* name : { "Bass", "Drums", "Guitar", "Keys", "Pads", "Vocals" })
        rig.addStem (name);

    rig.tickAll();
    ASSERT_EQ (rig.panel->getNumRows(), 6);
    ASSERT_TRUE (rig.panel->getFilterField().isVisible());
    EXPECT_EQ (rig.panel->getFilterField().getBounds(), juce::Rectangle<int> (0, 0, 360, 28));

    // The field reports its text asynchronously, as typing does.
    rig.panel->getFilterField().setText ("  a ", true);
    ASSERT_TRUE (MessagePump::runPending());
    EXPECT_EQ (rig.panel->getNumRows(), 4); // Bass, Guitar, Pads, Vocals

    rig.panel->getFilterField().setText ("zz", true);
    ASSERT_TRUE (MessagePump::runPending());
    EXPECT_EQ (rig.panel->getNumRows(), 0);
    EXPECT_FALSE (rig.panel->getEmptyLabel().isVisible());

    // With five stems the field hides, and a text the user can no longer see must not hide stems.
    rig.stems.pop_back();
    rig.tickAll();
    EXPECT_FALSE (rig.panel->getFilterField().isVisible());
    EXPECT_TRUE (rig.panel->getFilterField().getText().isEmpty());
    EXPECT_EQ (rig.panel->getNumRows(), 5);
    EXPECT_EQ (rig.counts.back(), 5);
}

TEST (LanecastPanel, ANameBeingTypedSurvivesAChangeToAnotherRow)
{
    StemsRig rig;
    rig.addStem ("Drums");
    rig.tickAll();
    ASSERT_EQ (rig.panel->getNumRows(), 1);
    const auto slot = rig.panel->getRow (0).getSlot();

    auto& label = rig.panel->getRow (0).getNameLabel();
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText ("Kick", false);

    // Another track joins: the list's structure changes while the user types.
    rig.addStem ("Bass");
    rig.tickAll();
    ASSERT_EQ (rig.panel->getNumRows(), 2);

    auto& drums = rig.panel->getRow (rig.panel->getRow (0).getSlot() == slot ? 0 : 1);
    ASSERT_EQ (drums.getSlot(), slot);
    ASSERT_TRUE (drums.getNameLabel().isBeingEdited()) << "the edit was closed by a change to another row";
    EXPECT_EQ (drums.getNameLabel().getCurrentTextEditor()->getText(), "Kick");
}

// A stem's name is edited after a double-click into it, in a field that follows the fields' rule: neither
// the name nor the filter wants the keyboard before the user clicks into them, and the open field has it.
TEST (LanecastPanel, ANameTakesTheKeyboardOnlyWhileTheUserEditsIt)
{
    StemsRig rig;
    rig.addStem ("Drums");
    rig.tickAll();
    ASSERT_EQ (rig.panel->getNumRows(), 1);

    rig.panel->addToDesktop (0);
    rig.panel->setVisible (true);
    auto& name = rig.panel->getRow (0).getNameLabel();
    EXPECT_FALSE (name.getWantsKeyboardFocus());
    EXPECT_FALSE (rig.panel->getFilterField().getWantsKeyboardFocus());

    name.showEditor();
    const auto* field = dynamic_cast<ClickFocusedField*> (name.getCurrentTextEditor());
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->getWantsKeyboardFocus());
    EXPECT_EQ (field->findColour (juce::TextEditor::focusedOutlineColourId), Palette::accent);
    name.hideEditor (true);
}
