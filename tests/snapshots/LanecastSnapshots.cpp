/*
 * Renders the per-track window in each of its states and saves each picture at normal scale and at
 * double scale. Each test sets the track name and colour, the processor's meter peaks, its
 * inclusion flag or the capture engine's state, and then `save` runs one editor timer tick so the
 * editor reads those values before painting. Tests that change the engine state set it back to
 * idle at the end.
 */
#include "lanecast/LanecastEditor.h"
#include "tests/lanecast/LanecastRig.h"
#include "tests/support/Snapshot.h"
#include "tests/support/CaptureEngineProbe.h"

#include <gtest/gtest.h>

namespace
{
    // One Lanecast window per state, as a host would show it.
    class LanecastSnapshot : public testing::Test
    {
    protected:
        void setTrack (const juce::String& name, juce::Colour colour)
        {
            juce::AudioProcessor::TrackProperties properties;
            properties.name = name;
            properties.colour = colour;
            rig.processor.updateTrackProperties (properties);
        }

        // The tick is run by hand, so the picture reflects every value the test stored and does
        // not wait for a real timer. The second save uses scale 2.0 under an "@2x" name.
        void save (const juce::String& state)
        {
            editor.timerCallback();
            Snapshot::save (editor, "lanecast-" + state);
            Snapshot::save (editor, "lanecast-" + state + "@2x", 2.0f);
        }

        // Clears the tentative flag before setting the state, so the state given is what the
        // editor shows.
        void setEngine (int state)
        {
            CaptureEngineProbe::setTentative (rig.processor.engine, false);
            CaptureEngineProbe::setState (rig.processor.engine, state);
        }

        // The declaration order is needed for construction: `rig` takes `environment`, and
        // `editor` takes `rig.processor`, so each must be built before the next. They are
        // destroyed in the opposite order.
        TestEnvironment environment;
        LanecastRig rig { environment };
        LanecastEditor editor { rig.processor };
    };
} // namespace

TEST_F (LanecastSnapshot, Waiting)
{
    // Nothing is set, so the window shows its state before any track name arrives.
    save ("1-waiting-no-track-name");
}

TEST_F (LanecastSnapshot, Connected)
{
    setTrack ("Lead Vocal", juce::Colour (0xffe0457b));
    rig.mix.beat();
    // Left and right peaks differ, so both meter bars appear distinct in the picture.
    rig.processor.meterPeakLeft.store (0.5f);
    rig.processor.meterPeakRight.store (0.3f);
    save ("2-connected");
}

TEST_F (LanecastSnapshot, Armed)
{
    setTrack ("Drums Bus", juce::Colour (0xff3fa34d));
    rig.mix.beat();
    setEngine (CaptureEngine::armed);
    save ("3-armed");
    setEngine (CaptureEngine::idle);
}

TEST_F (LanecastSnapshot, RecordingLoudAndExcluded)
{
    setTrack ("Bass DI", juce::Colour (0xff2266aa));
    rig.processor.setCustomStemName ("Bass (DI + amp)");
    rig.processor.included.store (false);
    // Bumped after the name and inclusion changes and before the timer tick in `save` reads them.
    ++rig.processor.changeCounter;
    rig.mix.beat();
    setEngine (CaptureEngine::capturing);
    rig.processor.meterPeakLeft.store (1.0f);
    rig.processor.meterPeakRight.store (0.8f);
    save ("4-recording-excluded");
    setEngine (CaptureEngine::idle);
}

TEST_F (LanecastSnapshot, LongNamesAreCutWithAnEllipsis)
{
    setTrack ("Backing vocals, second chorus, double-tracked harmonies (take 7)", juce::Colour (0xffff9500));
    rig.processor.setCustomStemName ("A stem name far longer than the field can possibly show at once");
    ++rig.processor.changeCounter;
    save ("5-long-names");
}

// A host that gives the fixed window more room: the page centred on the editor's background.
TEST_F (LanecastSnapshot, InALargerWindow)
{
    setTrack ("Bass DI", juce::Colour (0xff2266aa));
    // The editor is made larger than its fixed page to show how the page sits in the extra room.
    editor.setSize (600, 500);
    save ("6-larger-window");
}
