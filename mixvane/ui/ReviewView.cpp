/*
 * Lays out and draws the review card: a title, a row with the version tile and three figure cells,
 * the preview button beside the notes, and a bottom row of buttons aligned right with the hint to
 * their left. The tile and the cells are painted rather than being components, using bounds that
 * resized stores. The buttons forward to the public callbacks, which are checked for null at click
 * time. saving and sendAllowed together decide, through updateButtons, which buttons are enabled.
 */
#include "mixvane/ui/ReviewView.h"

#include "mixvane/ui/ButtonStyles.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

namespace
{
    constexpr int blockHeight = 210;
    constexpr int tileWidth = 160;
    constexpr int cellGap = 10;
    constexpr float cornerRadius = 8.0f;

    // Takes a strip off the top of what is left, never more than there is.
    juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
    {
        return area.removeFromTop (juce::jmin (height, area.getHeight()));
    }

    // Works like takeTop, but takes the strip from the right edge.
    juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int width)
    {
        return area.removeFromRight (juce::jmin (width, area.getWidth()));
    }
} // namespace

ReviewView::ReviewView()
{
    titleLabel.setText ("Review your bounce", juce::dontSendNotification);
    styleLabel (titleLabel, TextStyle::heading, Palette::text, juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    previewButton.setButtonText ("Play Preview");
    stylePrimaryButton (previewButton);
    previewButton.setPreviewPlaying (false);
    // Asks for the opposite of previewPlaying. That flag changes only through setPreviewPlaying,
    // so repeated clicks before then ask for the same thing.
    previewButton.onClick = [this]
    {
        if (onPreview != nullptr)
            onPreview (! previewPlaying);
    };
    addAndMakeVisible (previewButton);

    notesEditor.setFont (fontForStyle (TextStyle::body));
    notesEditor.applyFontToAllText (fontForStyle (TextStyle::body));
    notesEditor.setTextToShowWhenEmpty ("Notes for your team (optional)", Palette::secondaryText);
    notesEditor.setIndents (12, 0);
    notesEditor.setJustification (juce::Justification::centredLeft);
    addAndMakeVisible (notesEditor);

    styleLabel (hintLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centredLeft);
    addAndMakeVisible (hintLabel);

    styleSecondaryButton (saveStemsButton, Palette::surface);
    saveStemsButton.onClick = [this]
    {
        if (onSaveStemFiles != nullptr)
            onSaveStemFiles();
    };
    // Save Stems starts hidden until setSaveStemsVisible shows it.
    addChildComponent (saveStemsButton);

    styleSecondaryButton (discardButton, Palette::surface);
    discardButton.setColour (juce::TextButton::textColourOffId, Palette::red);
    discardButton.setColour (juce::TextButton::textColourOnId, Palette::red);
    discardButton.onClick = [this]
    {
        if (onDiscard != nullptr)
            onDiscard();
    };
    addAndMakeVisible (discardButton);

    stylePrimaryButton (sendButton);
    sendButton.onClick = [this]
    {
        if (onSend != nullptr)
            onSend (badge, notesEditor.getText().trim());
    };
    addAndMakeVisible (sendButton);
}

void ReviewView::setInfo (const juce::String& duration, const juce::String& peak, const juce::String& format,
                          const juce::String& newBadge)
{
    // On screen the cells run Duration, Format, Peak, but the arguments come as duration, peak,
    // format, so index 1 takes format and index 2 takes peak.
    cells[0].value = duration;
    cells[0].caption = "Duration";
    cells[1].value = format;
    cells[1].caption = "Format";
    cells[2].value = peak;
    cells[2].caption = "Peak";
    badge = newBadge;

    notesEditor.clear(); // the text and its undo history

    // Clears any save display and stops showing the preview as playing; the buttons are enabled
    // again subject to sendAllowed.
    setSaveProgress (0.0, false);
    setPreviewPlaying (false);
    repaint();
}

void ReviewView::setMeasures (const juce::String& duration, const juce::String& peak)
{
    cells[0].value = duration;
    cells[2].value = peak;
    repaint();
}

void ReviewView::setBadge (const juce::String& newBadge)
{
    badge = newBadge;
    repaint();
}

void ReviewView::setSaveProgress (double fraction, bool isSaving)
{
    saving = isSaving;
    // The fraction is shown as a whole percent without clamping, and only while saving; otherwise
    // the text goes back to "Save Stems".
    saveStemsButton.setButtonText (saving ? "Saving " + juce::String (juce::roundToInt (fraction * 100.0)) + " %"
                                          : juce::String ("Save Stems"));
    updateButtons();
}

void ReviewView::setSendAllowed (bool allowed)
{
    sendAllowed = allowed;
    updateButtons();
}

void ReviewView::updateButtons()
{
    // Saving disables Save Stems, Discard and Send, and Send also needs sendAllowed.
    saveStemsButton.setEnabled (! saving);
    discardButton.setEnabled (! saving);
    sendButton.setEnabled (sendAllowed && ! saving);
}

void ReviewView::setPreviewPlaying (bool playing)
{
    previewPlaying = playing;
    previewButton.setPreviewPlaying (playing);
}

void ReviewView::setSaveStemsVisible (bool visible)
{
    // Skips the relayout when the visibility does not change.
    if (saveStemsButton.isVisible() == visible)
        return;

    saveStemsButton.setVisible (visible);
    resized();
}

void ReviewView::setHint (const juce::String& text)
{
    hintLabel.setText (text, juce::dontSendNotification);
}

void ReviewView::paint (juce::Graphics& g)
{
    g.setColour (Palette::text);
    g.fillRoundedRectangle (badgeBounds, cornerRadius);
    g.setColour (Palette::white);
    g.setFont (fontForStyle (TextStyle::title));
    g.drawText (badge, badgeBounds, juce::Justification::centred, true);

    for (const auto& cell : cells)
    {
        // A cell gets empty bounds when the row is too narrow, and is then skipped rather than
        // drawn.
        if (cell.bounds.isEmpty())
            continue;

        g.setColour (Palette::surface);
        g.fillRoundedRectangle (cell.bounds, cornerRadius);

        const auto inner = cell.bounds.reduced (12.0f, 0.0f).withTrimmedTop (8.0f);
        // 8 is kept above and 8 below, the caption gets up to 16, and the value gets the rest. A
        // 55-high cell gives a caption of 16 and a value of 23.
        const auto captionHeight = juce::jmax (0.0f, juce::jmin (cell.bounds.getHeight() - 16.0f, 16.0f));
        const auto valueHeight = juce::jmax (0.0f, cell.bounds.getHeight() - 16.0f - captionHeight);

        g.setColour (Palette::secondaryText);
        g.setFont (fontForStyle (TextStyle::footnote));
        g.drawText (cell.caption, inner.withHeight (captionHeight), juce::Justification::centredLeft, true);

        g.setColour (Palette::text);
        g.setFont (fontForStyle (TextStyle::emphasis));
        g.drawText (cell.value, inner.withTrimmedTop (captionHeight).withHeight (valueHeight),
                    juce::Justification::centredLeft, true);
    }
}

void ReviewView::resized()
{
    const auto width = getWidth();
    // The block is at most 210 high and centred vertically; in a shorter component it starts at
    // the top and the later strips shrink, down to nothing.
    const auto blockTop = (getHeight() - juce::jmin (getHeight(), blockHeight)) / 2;
    auto area = juce::Rectangle<int> (0, blockTop, width, juce::jmin (getHeight(), blockHeight));

    // The strips add up to blockHeight: 20 title, 11 gap, 55 tiles, 11 gap, 47 preview row, 32
    // gap, 34 buttons.
    titleLabel.setBounds (takeTop (area, 20));
    takeTop (area, 11);

    auto tileRow = takeTop (area, 55);
    badgeBounds = tileRow.removeFromLeft (juce::jmin (width, tileWidth)).toFloat();
    tileRow.removeFromLeft (juce::jmin (cellGap, tileRow.getWidth()));
    const auto cellsLeft = tileRow.getX();
    const auto cellsWidth = tileRow.getWidth();
    // The three cells share what is right of the tile after one gap, with two gaps between them.
    // At 600 wide, 430 is left, so each cell is 136.
    const auto cellWidth = juce::jmax (0, (cellsWidth - 2 * cellGap) / 3);

    for (auto& cell : cells)
    {
        cell.bounds = tileRow.removeFromLeft (juce::jmin (cellWidth, tileRow.getWidth())).toFloat();
        tileRow.removeFromLeft (juce::jmin (cellGap, tileRow.getWidth()));
    }

    takeTop (area, 11);
    auto previewRow = takeTop (area, 47);
    // The preview button sits under the tile at the tile's width, and the notes field sits under
    // the cells, at most 32 high within the 47 row.
    previewButton.setBounds (previewRow.withWidth ((int) badgeBounds.getWidth()));
    notesEditor.setBounds (
        juce::Rectangle<int> (cellsLeft, previewRow.getY(), cellsWidth, juce::jmin (32, previewRow.getHeight())));

    takeTop (area, 32);
    auto buttonRow = takeTop (area, 34);
    // Buttons are taken from the right, each followed by a gap: Send 170, Discard 105, then Save
    // Stems 125 only when it is visible. The hint takes what remains on the left.
    sendButton.setBounds (takeRight (buttonRow, 170));
    takeRight (buttonRow, cellGap);
    discardButton.setBounds (takeRight (buttonRow, 105));
    takeRight (buttonRow, cellGap);

    if (saveStemsButton.isVisible())
    {
        saveStemsButton.setBounds (takeRight (buttonRow, 125));
        takeRight (buttonRow, cellGap);
    }

    hintLabel.setBounds (buttonRow);
}
