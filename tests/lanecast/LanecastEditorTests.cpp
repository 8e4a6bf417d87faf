/*
 * Drives a LanecastEditor over a LanecastProcessor held by a LanecastRig and checks its fixed
 * layout, labels, status dot, stem-name field, include switch and meter. Most tests change the
 * processor, rig.mix or the capture engine directly. They then call the editor's timerCallback by
 * hand, so the editor picks the change up without waiting for its timer. A change on the
 * processor's side is announced by incrementing changeCounter. Colours are checked by reading
 * pixels from a snapshot of the painted editor.
 */
#include "lanecast/LanecastEditor.h"
#include "shared/ui/ClickFocusedField.h"
#include "shared/ui/Palette.h"
#include "tests/lanecast/LanecastRig.h"
#include "tests/support/MessagePump.h"
#include "tests/support/CaptureEngineProbe.h"

#include <gtest/gtest.h>

namespace
{
    // Finds a child by its component ID and casts it to the view type; a missing or differently
    // typed view is reported with its ID as a failure.
    template <typename ViewType>
    ViewType& view (juce::Component& editor, const char* id)
    {
        auto* found = dynamic_cast<ViewType*> (editor.findChildWithID (id));
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    // Paints the whole component into an image at scale 1, so pixel coordinates match the layout
    // bounds checked by the tests.
    juce::Image paintOf (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    class LanecastEditorTest : public testing::Test
    {
    protected:
        // Hands the processor new track properties as a host would; the default colour is JUCE's
        // transparent black.
        void setTrack (const juce::String& name, juce::Colour colour = {})
        {
            juce::AudioProcessor::TrackProperties properties;
            properties.name = name;
            properties.colour = colour;
            processor.updateTrackProperties (properties);
        }

        juce::String textOf (const char* id) { return view<juce::Label> (*editor, id).getText(); }
        ClickFocusedField& stemNameField() { return view<ClickFocusedField> (*editor, "stemNameField"); }
        juce::Rectangle<int> boundsOf (const char* id) { return editor->findChildWithID (id)->getBounds(); }

        /** The colour in the middle of the status dot at (20, 287, 8, 8). */
        juce::Colour statusDotColour() { return paintOf (*editor).getPixelAt (24, 291); }

        // Forces the capture engine's state and tentative flag through the probe, bypassing the
        // engine's own transitions, so each status case can be set up directly.
        void setEngine (int state, bool tentative = false)
        {
            CaptureEngineProbe::setTentative (processor.engine, tentative);
            CaptureEngineProbe::setState (processor.engine, state);
        }

        TestEnvironment environment;
        LanecastRig rig { environment };
        LanecastProcessor& processor = rig.processor;
        // Declared last, after the rig and processor it refers to, so it is destroyed first; tests
        // reset or replace it to close and reopen the window.
        std::unique_ptr<LanecastEditor> editor = std::make_unique<LanecastEditor> (processor);
    };
} // namespace

TEST_F (LanecastEditorTest, OpensAtItsFixedSizeWithTheViewsInPlace)
{
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 380, 320));
    EXPECT_FALSE (editor->isResizable());

    EXPECT_EQ (boundsOf ("logo"), juce::Rectangle<int> (20, 20, 28, 28));
    EXPECT_EQ (boundsOf ("stemNameLabel"), juce::Rectangle<int> (34, 76, 312, 16));
    EXPECT_EQ (boundsOf ("stemNameField"), juce::Rectangle<int> (34, 98, 312, 36));
    EXPECT_EQ (boundsOf ("trackLabel"), juce::Rectangle<int> (34, 142, 312, 18));
    EXPECT_EQ (boundsOf ("includeSwitch"), juce::Rectangle<int> (312, 194, 48, 28));
    EXPECT_EQ (boundsOf ("includeLabel"), juce::Rectangle<int> (20, 194, 292, 28));
    EXPECT_EQ (boundsOf ("hintLabel"), juce::Rectangle<int> (20, 226, 340, 16));
    EXPECT_EQ (boundsOf ("meter"), juce::Rectangle<int> (20, 256, 340, 12));
    EXPECT_EQ (boundsOf ("statusLabel"), juce::Rectangle<int> (34, 282, 326, 18));

    EXPECT_EQ (textOf ("hintLabel"), "Put it last on the track, after your other plugins.");
    EXPECT_EQ (textOf ("includeLabel"), "Include in bounces");
    EXPECT_EQ (textOf ("statusLabel"), "Waiting for Velmora Mixvane");
    EXPECT_EQ (statusDotColour(), Palette::secondaryText);
}

// Some hosts set the window's size without asking the plug-in; the page keeps its fixed size, centred on
// the editor's background in a larger window (a maximised one) and at the top left of a smaller one.
TEST_F (LanecastEditorTest, AHostThatSetsAnotherSizeGetsThePageAtItsFixedSize)
{
    // A 600 by 500 window leaves 220 by 180 around the 380 by 320 page, so the page moves by half
    // of that, (110, 90).
    editor->setSize (600, 500);

    const juce::Point<int> centred { 110, 90 };
    EXPECT_EQ (boundsOf ("stemNameField"), juce::Rectangle<int> (34, 98, 312, 36) + centred);
    EXPECT_EQ (boundsOf ("meter"), juce::Rectangle<int> (20, 256, 340, 12) + centred);
    EXPECT_EQ (boundsOf ("statusLabel"), juce::Rectangle<int> (34, 282, 326, 18) + centred);

    // The editor asks the host once for its size, and keeps the size a host gives it again.
    ASSERT_TRUE (MessagePump::runPending());
    // Handling the pending message returns the editor to 380 by 320 and the page to the origin; a
    // size the host sets after that one request is kept as given.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 380, 320));
    EXPECT_EQ (boundsOf ("meter"), juce::Rectangle<int> (20, 256, 340, 12));

    editor->setSize (600, 500);
    ASSERT_TRUE (MessagePump::runPending());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 600, 500));
    EXPECT_EQ (boundsOf ("meter"), juce::Rectangle<int> (20, 256, 340, 12) + centred);

    // Around the page, the window shows the editor's background.
    const auto picture = paintOf (*editor);
    // Three corners, each inside the 110 by 90 margin around the centred page, must show the
    // background colour.
    for (const auto corner : { juce::Point<int> (5, 5), juce::Point<int> (594, 494), juce::Point<int> (594, 5) })
        EXPECT_EQ (picture.getPixelAt (corner.x, corner.y), Palette::background) << corner.toString();

    // A window smaller than the page puts no negative offset on it: the page stays at the top
    // left.
    editor->setSize (300, 200);
    EXPECT_EQ (boundsOf ("stemNameField"), juce::Rectangle<int> (34, 98, 312, 36));
}

TEST_F (LanecastEditorTest, AHostWithoutTrackNameGetsTheHintAndTheStemFallback)
{
    // Until a timer tick brings in a track name, the label shows a hint and the stem name falls
    // back to Stem.
    EXPECT_EQ (textOf ("trackLabel"), "Your DAW doesn't share the track name");
    EXPECT_EQ (stemNameField().getText(), "Stem");

    setTrack ("Bass DI", juce::Colour (0xff2266aa));
    editor->timerCallback();

    EXPECT_EQ (textOf ("trackLabel"), "Track: Bass DI");
    EXPECT_EQ (stemNameField().getText(), "Bass DI");

    // A known colour puts its dot in front of the track line.
    EXPECT_EQ (boundsOf ("trackLabel"), juce::Rectangle<int> (48, 142, 298, 18));
    // The dot takes the 14 pixels the label gave up, from x 34 to 48; (38, 151) lies inside it, at
    // the label's vertical centre, 142 + 9.
    EXPECT_EQ (paintOf (*editor).getPixelAt (38, 151), juce::Colour (0xff2266aa));
}

TEST_F (LanecastEditorTest, AColourWithoutAlphaDrawsNoDot)
{
    // Alpha zero makes the colour count as unknown even with its colour bits set, so the label
    // keeps its full width and (38, 151) shows the surface behind it.
    setTrack ("Keys", juce::Colour (0x002266aa));
    editor->timerCallback();

    EXPECT_EQ (boundsOf ("trackLabel"), juce::Rectangle<int> (34, 142, 312, 18));
    EXPECT_EQ (paintOf (*editor).getPixelAt (38, 151), Palette::surface);
}

TEST_F (LanecastEditorTest, StatusFollowsTheEngineAndTheMixSide)
{
    // One row per situation: engine state, tentative flag, whether the mix side is alive, and the
    // expected status text and dot colour.
    struct Case
    {
        const char* what;
        int engineState;
        bool tentative;
        bool mixAlive;
        const char* text;
        juce::Colour colour;
    };

    // The rows show the precedence. A non-tentative capturing or stopping engine shows recording,
    // and armed shows armed, whether or not the mix side is alive. Otherwise, for a tentative
    // capture or a finished or failed engine, the status follows the mix side alone: connected or
    // waiting.
    const Case cases[] = {
        { "nothing", CaptureEngine::idle, false, false, "Waiting for Velmora Mixvane", Palette::secondaryText },
        { "mix alive", CaptureEngine::idle, false, true, "Connected to Velmora Mixvane", Palette::green },
        { "armed", CaptureEngine::armed, false, true, "Armed with Velmora Mixvane", Palette::accent },
        { "armed, mix gone", CaptureEngine::armed, false, false, "Armed with Velmora Mixvane", Palette::accent },
        { "capturing", CaptureEngine::capturing, false, true, "Recording with Velmora Mixvane", Palette::red },
        { "stopping", CaptureEngine::stopping, false, false, "Recording with Velmora Mixvane", Palette::red },
        { "tentative", CaptureEngine::capturing, true, true, "Connected to Velmora Mixvane", Palette::green },
        { "tentative alone", CaptureEngine::capturing, true, false, "Waiting for Velmora Mixvane",
          Palette::secondaryText },
        { "finished", CaptureEngine::finished, false, true, "Connected to Velmora Mixvane", Palette::green },
        { "failed", CaptureEngine::failed, false, false, "Waiting for Velmora Mixvane", Palette::secondaryText },
    };

    for (const auto& c : cases)
    {
        // A fresh beat makes the mix side alive, and zeroing its primary heartbeat time makes it
        // look gone; the rows share one fixture, so each row sets both values itself.
        if (c.mixAlive)
            rig.mix.beat();
        else
            LinkAtomic::exchange (rig.mix.header().primaryHeartbeatMs, (juce::int64) 0);

        setEngine (c.engineState, c.tentative);
        editor->timerCallback();

        EXPECT_EQ (textOf ("statusLabel"), c.text) << c.what;
        EXPECT_EQ (statusDotColour(), c.colour) << c.what;
    }

    // Leaves the engine idle after the forced states, so the fixture is torn down from a state the
    // engine also reaches by itself.
    setEngine (CaptureEngine::idle);
}

TEST_F (LanecastEditorTest, LeavingTheFieldCommitsTheNameAndShowsTheEffectiveOne)
{
    setTrack ("Vox");
    editor->timerCallback();

    stemNameField().setText ("  Lead vocal ", false);
    // The focus-lost handler trims the text, stores it as the custom name and writes the effective
    // name back into the field.
    stemNameField().onFocusLost();
    EXPECT_EQ (processor.getCustomStemName(), "Lead vocal");
    EXPECT_EQ (stemNameField().getText(), "Lead vocal");

    // The track's own name stores no custom name, so a later rename of the track carries the stem along.
    stemNameField().setText ("Vox", false);
    // Typing exactly the track name clears the custom name, so the stem follows the next rename to
    // Vox double.
    stemNameField().onFocusLost();
    EXPECT_EQ (processor.getCustomStemName(), "");
    setTrack ("Vox double");
    editor->timerCallback();
    EXPECT_EQ (stemNameField().getText(), "Vox double");

    // Clearing the field falls back to the track name, and to "Stem" without one.
    stemNameField().setText ("", false);
    // An empty or all-space entry clears the custom name too; the field then shows the effective
    // name, the track's or Stem.
    stemNameField().onFocusLost();
    EXPECT_EQ (stemNameField().getText(), "Vox double");
    setTrack ("");
    stemNameField().setText ("   ", false);
    stemNameField().onFocusLost();
    EXPECT_EQ (stemNameField().getText(), "Stem");
}

TEST_F (LanecastEditorTest, ARenameFromTheMixSideLeavesTheTypedTextAlone)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (true);

    // Focus needs a real desktop window; where none can be focused, the test is skipped rather
    // than failed.
    if (! MessagePump::runUntil (
            [&]
            {
                stemNameField().focus();
                return stemNameField().hasKeyboardFocus (true);
            }))
        GTEST_SKIP() << "no keyboard focus without a window manager";

    stemNameField().setText ("Typed", false);
    processor.setCustomStemName ("Requested");
    // The counter increment is how the editor learns of the processor's change; the focused field
    // keeps what is being typed while the processor already reports the requested name.
    ++processor.changeCounter;
    editor->timerCallback();
    EXPECT_EQ (stemNameField().getText(), "Typed");
    EXPECT_EQ (processor.getStemName(), "Requested");

    // Return takes the focus away, which commits what the user typed (the field tells of it by a message).
    stemNameField().onReturnKey();
    EXPECT_FALSE (stemNameField().hasKeyboardFocus (true));
    // The commit arrives through a posted message, so the name is awaited by pumping messages
    // rather than checked at once.
    EXPECT_TRUE (MessagePump::runUntil ([&] { return processor.getStemName() == "Typed"; }));
    EXPECT_EQ (stemNameField().getText(), "Typed");
}

TEST_F (LanecastEditorTest, ClosingTheWindowCommitsATypedNameAndNothingElse)
{
    setTrack ("Vox");
    editor->timerCallback();

    // Typed, and the window closes before the field could tell of losing the focus.
    stemNameField().setText ("  Lead vocal ", false);
    // Destroying the editor commits the field's typed text, trimmed, although no focus-lost call
    // ran.
    editor.reset();
    EXPECT_EQ (processor.getCustomStemName(), "Lead vocal");

    // An untouched field leaves a rename from the mix side that the window has not shown yet alone.
    editor = std::make_unique<LanecastEditor> (processor);
    processor.setCustomStemName ("Requested");
    ++processor.changeCounter;
    // The rename was only announced and never shown in the fresh field; since the field was not
    // edited, closing must not overwrite the request with older text.
    editor.reset();
    EXPECT_EQ (processor.getCustomStemName(), "Requested");
}

TEST_F (LanecastEditorTest, TheSwitchSetsTheIncludeFlagAndFollowsRequests)
{
    auto& includeSwitch = view<SwitchButton> (*editor, "includeSwitch");
    EXPECT_TRUE (includeSwitch.getToggleState());

    // A synchronous notification runs the switch's handler before the next line, clearing the
    // processor's include flag.
    includeSwitch.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (processor.included.load());

    // A change made on the processor's side reaches the switch only after the counter bump and a
    // timer tick.
    processor.included.store (true);
    ++processor.changeCounter;
    editor->timerCallback();
    EXPECT_TRUE (includeSwitch.getToggleState());
}

TEST_F (LanecastEditorTest, TheMeterShowsEachPeakOnceAndDecays)
{
    auto& meter = view<LevelMeter> (*editor, "meter");

    // Each tick takes both held peaks by exchanging them with zero and shows each one as a new
    // level.
    processor.meterPeakLeft.store (0.5f);
    processor.meterPeakRight.store (0.25f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (meter.levels[0], 0.5f);
    EXPECT_FLOAT_EQ (meter.levels[1], 0.25f);
    EXPECT_FLOAT_EQ (processor.meterPeakLeft.load(), 0.0f) << "taken by exchange";

    editor->timerCallback();
    // Without a new peak the shown level decays by a factor of 0.85 per tick: 0.5 becomes 0.425,
    // and 0.25 becomes 0.2125.
    EXPECT_FLOAT_EQ (meter.levels[0], 0.5f * 0.85f);
    EXPECT_FLOAT_EQ (meter.levels[1], 0.25f * 0.85f);

    processor.meterPeakLeft.store (0.9f);
    editor->timerCallback();
    // A new peak above the decayed level replaces it at once.
    EXPECT_FLOAT_EQ (meter.levels[0], 0.9f);
}

TEST_F (LanecastEditorTest, EditorsShareOneLookAndFeelThatEndsWithTheLast)
{
    auto second = std::make_unique<LanecastEditor> (processor);
    EXPECT_EQ (&second->getLookAndFeel(), &editor->getLookAndFeel());

    // A weak reference shows when the shared look-and-feel is deleted without keeping it alive: it
    // lasts while any editor remains and goes with the last one.
    juce::WeakReference<juce::LookAndFeel> shared (&editor->getLookAndFeel());
    editor.reset();
    EXPECT_NE (shared.get(), nullptr);
    second.reset();
    EXPECT_EQ (shared.get(), nullptr);

    // An editor created after the last one closed gets a fresh look-and-feel of the same type.
    editor = std::make_unique<LanecastEditor> (processor);
    EXPECT_NE (dynamic_cast<VelmoraLookAndFeel*> (&editor->getLookAndFeel()), nullptr);
}
