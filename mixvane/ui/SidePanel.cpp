/*
 * Hosts the comments panel and the stems panel in the same area under a two-tab strip, with only
 * one visible at a time, and a status line to the right of the tabs. The tab texts follow the
 * panels' callbacks, and each change lays the strip out again because tab widths depend on their
 * text. showStatus sets the line and restarts a timer whose callback clears the line once.
 */
#include "mixvane/ui/SidePanel.h"

#include "shared/ui/ClickableControl.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

namespace
{
    constexpr int margin = 16;
    constexpr int tabStripHeight = 28;
    constexpr int contentGap = 12;
    constexpr int statusGap = 8;

    void styleTab (juce::TextButton& tab, const juce::String& text)
    {
        tab.setButtonText (text);
        tab.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        tab.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        tab.setColour (juce::TextButton::textColourOffId, Palette::text);
        tab.setColour (juce::TextButton::textColourOnId, Palette::text);
        makeClickable (tab);
    }
} // namespace

SidePanel::SidePanel (AccountScope& accountScope, LanecastLink::MixSide& link, const Clock& clock)
    : comments (accountScope)
    , stems (&link, clock)
{
    // The tab names the comments, so the panel draws no card and no title of its own.
    comments.embedded = true;
    comments.onTitleChanged = [this] (const juce::String& title)
    {
        commentsTab.setButtonText (title);
        resized();
    };
    addAndMakeVisible (comments);

    stems.onCountChanged = [this] (int count)
    {
        // A count of zero or less shows plain "Stems"; a count of 3 shows "Stems (3)".
        stemsTab.setButtonText (count >= 1 ? "Stems (" + juce::String (count) + ")" : juce::String ("Stems"));
        resized();
    };
    // The stems panel starts hidden, matching stemsSelected being false.
    addChildComponent (stems);

    styleTab (commentsTab, "Comments");
    styleTab (stemsTab, "Stems");
    addAndMakeVisible (commentsTab);
    addAndMakeVisible (stemsTab);

    commentsTab.onClick = [this] { selectTab (false); };
    stemsTab.onClick = [this] { selectTab (true); };

    styleLabel (statusLabel, TextStyle::caption, Palette::accent, juce::Justification::centredRight);
    addAndMakeVisible (statusLabel);
}

void SidePanel::selectTab (bool stemsTabSelected)
{
    stemsSelected = stemsTabSelected;
    comments.setVisible (! stemsSelected);
    stems.setVisible (stemsSelected);
    repaint();
}

void SidePanel::showStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    // startTimer restarts a timer that is already running, so a newer message gets its full 4000
    // ms.
    startTimer (statusMilliseconds);
}

void SidePanel::timerCallback()
{
    // Stopped first, so the line is cleared once rather than every interval.
    stopTimer();
    statusLabel.setText ({}, juce::dontSendNotification);
}

//==============================================================================
int SidePanel::tabWidth (const juce::String& text)
{
    // For example, text measuring 60.2 wide gives an 85-wide tab.
    return (int) std::ceil (fontForStyle (TextStyle::emphasis).getStringWidthFloat (text)) + 24;
}

void SidePanel::paint (juce::Graphics& g)
{
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);

    g.setColour (Palette::separator);
    g.fillRoundedRectangle (tabStrip, 8.0f);

    // The selected tab is marked by a pill inset by 2 on each side, with a faint shadow 0.5 below
    // it.
    const auto tab = (stemsSelected ? stemsTab : commentsTab).getBounds().toFloat();
    const juce::Rectangle<float> pill (tab.getX() + 2.0f, tab.getY() + 2.0f, std::max (tab.getWidth() - 4.0f, 0.0f),
                                       std::max (tab.getHeight() - 4.0f, 0.0f));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0f));
    g.fillRoundedRectangle (pill.translated (0.0f, 0.5f), 6.0f);
    g.setColour (Palette::background);
    g.fillRoundedRectangle (pill, 6.0f);
}

void SidePanel::resized()
{
    const auto width = std::max (getWidth() - 2 * margin, 0);
    const auto height = std::max (getHeight() - 2 * margin, 0);
    const auto commentsWidth = tabWidth (commentsTab.getButtonText());
    const auto stemsWidth = tabWidth (stemsTab.getButtonText());

    // The strip is as wide as both tabs together but no wider than the content. When it is
    // narrowed, the stems tab loses width first and can shrink to zero.
    const auto stripWidth = std::min (width, commentsWidth + stemsWidth);
    const auto stripHeight = std::min (height, tabStripHeight);
    tabStrip = juce::Rectangle<int> (margin, margin, stripWidth, stripHeight).toFloat();

    const auto firstWidth = std::min (commentsWidth, stripWidth);
    commentsTab.setBounds (margin, margin, firstWidth, stripHeight);
    stemsTab.setBounds (margin + firstWidth, margin, stripWidth - firstWidth, stripHeight);

    // The status label takes the width to the right of the strip after a gap of up to 8, so it is
    // squeezed rather than overlapping the tabs.
    const auto gap = std::min (width - stripWidth, statusGap);
    statusLabel.setBounds (margin + stripWidth + gap, margin, width - stripWidth - gap, stripHeight);

    // Both panels get the same area below the strip, and their visibility decides which one shows.
    const auto belowGap = std::min (height - stripHeight, contentGap);
    const juce::Rectangle<int> content (margin, margin + stripHeight + belowGap, width,
                                        height - stripHeight - belowGap);
    comments.setBounds (content);
    stems.setBounds (content);
}
