/*
 * Builds the instance's window once, wires the stem-name field and the include switch to the
 * processor, then polls the processor on a 33 ms timer instead of being called from it. Each tick
 * refreshes names, colour and flag only when the processor's change counter has moved, recomputes
 * the status line, and decays the meter toward the peaks it takes out of the processor. resized
 * computes the layout and also stores the float areas that paint uses for the wordmark, the panel
 * and the two dots. shownStemName tells text the editor put into the field apart from text the
 * user typed.
 */
#include "lanecast/LanecastEditor.h"

#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

#include <VelmoraAssets.h>

namespace
{
    // A 33 ms period gives about 30 frames a second for the status check and the meter.
    constexpr int frameMs = 33;
    // Each frame the meter keeps 85% of its level unless a new peak is higher: a level of 1.0 in
    // silence falls to about 0.85, 0.72, 0.61, 0.52, so it roughly halves in four frames (about
    // 130 ms).
    constexpr float meterDecay = 0.85f;

    // The constructor and the fallback of getStatus share this text, so the first tick finds the
    // label already matching and does not repaint.
    const juce::String waitingText ("Waiting for Velmora Mixvane");

    // Component ids name the views for tests and accessibility tools.
    void addView (juce::Component& parent, juce::Component& view, const char* id)
    {
        view.setComponentID (id);
        parent.addAndMakeVisible (view);
    }
} // namespace

// lookAndFeel holds a shared pointer, which keeps the shared look alive for as long as this editor
// uses it; statusColour starts as the colour that goes with the waiting text.
LanecastEditor::LanecastEditor (LanecastProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
    , lookAndFeel (sharedLookAndFeel())
    , statusColour (Palette::secondaryText)
{
    logo.setImage (juce::ImageCache::getFromMemory (VelmoraAssets::VelmoraLogo_png, VelmoraAssets::VelmoraLogo_pngSize),
                   juce::RectanglePlacement::centred);
    addView (*this, logo, "logo");

    stemNameLabel.setText ("Stem name", juce::dontSendNotification);
    styleLabel (stemNameLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    addView (*this, stemNameLabel, "stemNameLabel");

    stemNameField.applyFontToAllText (fontForStyle (TextStyle::emphasis));
    stemNameField.setColour (juce::TextEditor::backgroundColourId, Palette::background);
    stemNameField.setIndents (10, 0);
    stemNameField.setJustification (juce::Justification::centredLeft);
    // The Return key only drops the focus; the focus-lost handler does the commit, so both ways of
    // leaving the field run the same path.
    stemNameField.onReturnKey = [this] { onStemNameReturnKey(); };
    stemNameField.onFocusLost = [this] { onStemNameFocusLost(); };
    addView (*this, stemNameField, "stemNameField");

    styleLabel (trackLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    addView (*this, trackLabel, "trackLabel");

    includeLabel.setText ("Include in bounces", juce::dontSendNotification);
    styleLabel (includeLabel, TextStyle::emphasis, Palette::text, juce::Justification::centredLeft);
    addView (*this, includeLabel, "includeLabel");

    hintLabel.setText ("Put it last on the track, after your other plugins.", juce::dontSendNotification);
    styleLabel (hintLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    addView (*this, hintLabel, "hintLabel");

    // dontSendNotification keeps onClick from firing, so setting the initial state does not write
    // back to the processor or tell the host that anything changed.
    includeSwitch.setToggleState (processor.included.load(), juce::dontSendNotification);
    includeSwitch.onClick = [this] { onIncludeClicked(); };
    addView (*this, includeSwitch, "includeSwitch");
    addView (*this, meter, "meter");

    statusLabel.setText (waitingText, juce::dontSendNotification);
    styleLabel (statusLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    addView (*this, statusLabel, "statusLabel");

    // The views exist before they draw with the shared look, and let go of it before it can go.
    setLookAndFeel (lookAndFeel.get());

    // Records the current change counter, so the first timer tick refreshes again only if the
    // processor changed after construction.
    refreshFromProcessor();
    startTimer (frameMs);
    setSize (width, height);
}

LanecastEditor::~LanecastEditor()
{
    // The field tells of losing the focus by a message, which goes with the field when the window closes:
    // a name typed and not yet committed is committed here.
    if (stemNameField.getText() != shownStemName)
        onStemNameFocusLost();

    setLookAndFeel (nullptr);
    stopTimer();
}

//==============================================================================
void LanecastEditor::refreshFromProcessor()
{
    // The counter is read before the values it guards. A change that lands during this refresh
    // leaves the counter ahead of lastChangeCounter, so the next tick refreshes again and misses
    // nothing.
    lastChangeCounter = processor.changeCounter.load();

    const auto trackName = processor.getTrackName();
    trackLabel.setText (trackName.isNotEmpty() ? "Track: " + trackName : "Your DAW doesn't share the track name",
                        juce::dontSendNotification);

    // While the user types, the field is left alone; the commit decides.
    if (! stemNameField.hasKeyboardFocus (true))
        showStemName();

    // This sets the switch without notification, so onIncludeClicked does not run and no new host
    // state change is reported.
    includeSwitch.setToggleState (processor.included.load(), juce::dontSendNotification);

    // Layout depends on hasTrackColour, because the track row loses its dot slot when there is no
    // colour, so a colour change needs a new layout and not only a repaint.
    resized();
    repaint();
}

void LanecastEditor::onStemNameReturnKey()
{
    // Losing the focus commits the name.
    juce::Component::unfocusAllComponents();
}

void LanecastEditor::onStemNameFocusLost()
{
    // The processor trims the name and clears it when it equals the track name. showStemName then
    // reads back the effective name: " Bass " shows as "Bass", and an empty field shows the track
    // name or "Stem".
    processor.setCustomStemName (stemNameField.getText());
    showStemName();
}

// A long name shows its beginning while nobody edits it.
void LanecastEditor::showStemName()
{
    shownStemName = processor.getStemName();
    stemNameField.setText (shownStemName, false);
    // Putting the caret at 0 scrolls the field to the start of the name.
    stemNameField.setCaretPosition (0);
}

void LanecastEditor::onIncludeClicked()
{
    // The processor's flag is set first; the host is then told of a state change that is not a
    // parameter, so it can save the new flag with the project.
    processor.included.exchange (includeSwitch.getToggleState());
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

LanecastEditor::Status LanecastEditor::getStatus() const
{
    const auto state = processor.getEffectiveState();

    // The cases are checked in order of priority: recording, then armed, then a link problem, then
    // a live mix side, then waiting. A capture that is only tentative counts as idle here, so it
    // shows the link status and not "Recording".
    if (state == CaptureEngine::capturing || state == CaptureEngine::stopping)
        return { "Recording with Velmora Mixvane", Palette::red };

    if (state == CaptureEngine::armed)
        return { "Armed with Velmora Mixvane", Palette::accent };

    // Without a link there is nothing to wait for: the line says why, when there is something to tell.
    if (const auto problem = processor.link.getLinkProblem(); problem.isNotEmpty())
        return { problem, Palette::orange };

    if (processor.link.isMixAlive())
        return { "Connected to Velmora Mixvane", Palette::green };

    return { waitingText, Palette::secondaryText };
}

bool LanecastEditor::hasTrackColour() const
{
    // The processor reports 0 when the host gives no colour, and any colour with zero alpha is
    // treated the same way, as no colour.
    return juce::Colour (processor.getColour()).getAlpha() != 0;
}

void LanecastEditor::timerCallback()
{
    if (processor.changeCounter.load() != lastChangeCounter)
        refreshFromProcessor();

    const auto status = getStatus();

    // The editor repaints only when the text or the colour actually changes, and it repaints the
    // whole editor because paint draws the status dot.
    if (status.text != statusLabel.getText() || status.colour != statusColour)
    {
        statusLabel.setText (status.text, juce::dontSendNotification);
        statusColour = status.colour;
        repaint();
    }

    // exchange(0) takes the peak and resets it, so the audio thread starts a new maximum for the
    // next frame. jmax keeps the higher of the decayed level and that peak.
    levelLeft = juce::jmax (levelLeft * meterDecay, processor.meterPeakLeft.exchange (0.0f));
    levelRight = juce::jmax (levelRight * meterDecay, processor.meterPeakRight.exchange (0.0f));
    meter.levels[0] = levelLeft;
    meter.levels[1] = levelRight;
    // Only the meter is repainted every frame; the rest of the editor repaints only on a change.
    meter.repaint();
}

//==============================================================================
void LanecastEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);

    juce::AttributedString wordmark;
    wordmark.append ("VELMORA", makeFont (17.0f, "Bold"), Palette::accent);
    wordmark.append (" Lanecast", makeFont (17.0f, "Regular"), Palette::text);
    wordmark.setJustification (juce::Justification::centredLeft);
    // wordmarkArea comes from resized, so paint depends on a layout having run first, which
    // setSize in the constructor ensures.
    wordmark.draw (g, wordmarkArea);

    g.setColour (Palette::surface);
    g.fillRoundedRectangle (panelArea, 16.0f);

    // When hasTrackColour is false the dot is not drawn, which also hides the off-slot rectangle
    // that centredDot gives for the zero-width slot.
    if (hasTrackColour())
    {
        g.setColour (juce::Colour (processor.getColour()));
        g.fillEllipse (trackDotArea);
    }

    g.setColour (statusColour);
    g.fillEllipse (statusDotArea);
}

void LanecastEditor::resized()
{
    constexpr int dotSize = 8;
    const auto centredDot = [] (juce::Rectangle<int> slot)
    {
        // This centres an 8 by 8 dot in the slot. An 8 by 18 slot at (34, 100) gives the offset
        // (0, 5), which places the dot at (34, 105).
        return juce::Rectangle<int> ((slot.getWidth() - dotSize) / 2, (slot.getHeight() - dotSize) / 2, dotSize,
                                     dotSize)
            .translated (slot.getX(), slot.getY())
            .toFloat();
    };

    // A host that sets another size gets the page at its fixed size.
    auto area = sizeLimits.getLayoutBounds (*this).reduced (20);

    // With the fixed 380 by 320 size, reducing by 20 leaves 280 px. The stacked rows take 248 px
    // (28+14+118+14+28+4+16+14+12), and the 18 px status row is taken from the bottom of the
    // remaining 32 px.
    auto header = area.removeFromTop (28);
    logo.setBounds (header.removeFromLeft (28));
    header.removeFromLeft (8);
    wordmarkArea = header.toFloat();

    area.removeFromTop (14);
    const auto panel = area.removeFromTop (118);
    panelArea = panel.toFloat();

    // The panel's inner height is 90 px, and its rows use 84 px (16+6+36+8+18).
    auto inner = panel.reduced (14);
    stemNameLabel.setBounds (inner.removeFromTop (16));
    inner.removeFromTop (6);
    stemNameField.setBounds (inner.removeFromTop (36));
    inner.removeFromTop (8);

    auto trackRow = inner.removeFromTop (18);
    // Without a colour, both the dot slot and its 6 px gap are zero wide, so the track label
    // starts at the panel's inner edge.
    const auto dotSlotWidth = hasTrackColour() ? dotSize : 0;
    trackDotArea = centredDot (trackRow.removeFromLeft (dotSlotWidth));
    trackRow.removeFromLeft (hasTrackColour() ? 6 : 0);
    trackLabel.setBounds (trackRow);

    area.removeFromTop (14);
    auto switchRow = area.removeFromTop (28);
    includeSwitch.setBounds (switchRow.removeFromRight (48));
    includeLabel.setBounds (switchRow);

    area.removeFromTop (4);
    hintLabel.setBounds (area.removeFromTop (16));

    area.removeFromTop (14);
    meter.setBounds (area.removeFromTop (12));

    auto statusRow = area.removeFromBottom (18);
    statusDotArea = centredDot (statusRow.removeFromLeft (dotSize));
    statusRow.removeFromLeft (6);
    statusLabel.setBounds (statusRow);
}
