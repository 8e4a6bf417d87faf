/*
 * Lays out and draws the upload card: a coloured disc with a mark for the state, the title and
 * message, the bar and percentage only while working, and a centred row of up to three buttons.
 * setState and setButtons call resized themselves, because the layout depends on the state and on
 * which buttons are visible. setProgress only repaints the track and rewrites the percentage. Each
 * button forwards its click to the matching public callback, which is looked up when the click
 * happens.
 */
#include "mixvane/ui/ResultView.h"

#include "mixvane/ui/ButtonStyles.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

#include <cmath>

namespace
{
    constexpr int cardWidth = 440;
    constexpr int cardHeight = 200;
    constexpr int iconSize = 56;
    constexpr int buttonHeight = 34;
    constexpr int buttonGap = 8;
    constexpr int minimumButtonWidth = 100;

    void drawArrowUp (juce::Graphics& g, float cx, float cy)
    {
        juce::Path arrow;
        arrow.addArrow ({ cx, cy + 11.0f, cx, cy - 12.0f }, 3.5f, 14.0f, 11.0f);
        g.fillPath (arrow);
    }

    void drawCheck (juce::Graphics& g, float cx, float cy)
    {
        juce::Path check;
        check.startNewSubPath (cx - 11.0f, cy + 1.0f);
        check.lineTo (cx - 3.0f, cy + 9.0f);
        check.lineTo (cx + 12.0f, cy - 8.0f);
        g.strokePath (check, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
} // namespace

ResultView::ResultView()
{
    styleLabel (titleLabel, TextStyle::heading, Palette::text, juce::Justification::centred);
    styleLabel (messageLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centredTop);
    styleLabel (percentLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    messageLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);
    addChildComponent (percentLabel);
    addChildComponent (track);

    // The lambdas hold pointers to the callback members, so a callback assigned after construction
    // is the one called; an empty callback makes the click do nothing.
    const std::array<std::function<void()>*, 3> callbacks { &onPrimary, &onSecondary, &onTertiary };

    for (size_t index = 0; index < buttons.size(); ++index)
    {
        auto& button = buttons[index];

        if (index == 0)
            stylePrimaryButton (button);
        else
            styleSecondaryButton (button, Palette::surface);

        button.onClick = [callback = callbacks[index]]
        {
            if (*callback != nullptr)
                (*callback)();
        };
        addChildComponent (button);
    }

    // Sets the percentage text to "0 %" before any state is set.
    setProgress (0.0);
}

void ResultView::setState (int newState, const juce::String& title, const juce::String& message)
{
    state = newState;
    titleLabel.setText (title, juce::dontSendNotification);
    messageLabel.setText (message, juce::dontSendNotification);
    track.setVisible (state == working);
    percentLabel.setVisible (state == working);
    // Every state change resets the bar to 0, so a new upload never starts from the previous fill.
    setProgress (0.0);
    resized();
    repaint();
}

void ResultView::setProgress (double fraction)
{
    // A transfer may report a little more than it planned, or nothing meaningful at all.
    const auto clamped = std::isfinite (fraction) ? juce::jlimit (0.0, 1.0, fraction) : 0.0;
    track.progress = clamped;
    track.repaint();
    // The percentage is rounded to a whole number: 0.996 shows "100 %" and 0.004 shows "0 %".
    percentLabel.setText (juce::String (juce::roundToInt (clamped * 100.0)) + " %", juce::dontSendNotification);
}

void ResultView::setButtons (const juce::String& first, const juce::String& second, const juce::String& third)
{
    const std::array<juce::String, 3> texts { first, second, third };

    for (size_t index = 0; index < buttons.size(); ++index)
    {
        buttons[index].setButtonText (texts[index]);
        // An empty text hides its button, and resized leaves hidden buttons out of the row.
        buttons[index].setVisible (texts[index].isNotEmpty());
    }

    resized();
}

void ResultView::paint (juce::Graphics& g)
{
    // done is green, error is orange, and any other value is the accent colour; the mark below
    // draws "!" for every state other than working and done.
    g.setColour (state == done ? Palette::green : state == error ? Palette::orange : Palette::accent);
    g.fillEllipse (iconBounds);

    const auto cx = iconBounds.getCentreX();
    const auto cy = iconBounds.getCentreY();
    g.setColour (Palette::white);

    if (state == working)
    {
        drawArrowUp (g, cx, cy);
    }
    else if (state == done)
    {
        drawCheck (g, cx, cy);
    }
    else
    {
        g.setFont (fontForStyle (TextStyle::largeTitle));
        g.drawText ("!", iconBounds, juce::Justification::centred, false);
    }
}

void ResultView::resized()
{
    const auto width = getWidth();
    // The column is at most cardWidth wide and centred, and the 200-high card is centred
    // vertically, so top is negative when the component is shorter than that.
    const auto column = juce::jmin (width, cardWidth);
    const auto x0 = (width - column) / 2;
    const auto top = (getHeight() - cardHeight) / 2;

    iconBounds = juce::Rectangle<int> (x0 + (column - iconSize) / 2, top, iconSize, iconSize).toFloat();
    titleLabel.setBounds (x0, top + 64, column, 24);
    messageLabel.setBounds (x0, top + 92, column, 34);

    if (state == working)
    {
        // The bar and percentage form a 320-wide group centred in the column: a 272-wide track, an
        // 8 gap and a 40-wide label. With a 440 column, x1 is x0 + 60.
        const auto x1 = x0 + (column - 320) / 2;
        percentLabel.setBounds (x1 + 280, top + 126, 40, 16);
        track.setBounds (x1, top + 131, 272, 6);
    }

    juce::Array<juce::TextButton*> shown;
    int rowWidth = 0;

    for (auto& button : buttons)
    {
        if (! button.isVisible())
            continue;

        // Each button is as wide as its text plus 16, but never narrower than 100. rowWidth adds
        // an 8 gap between neighbours, so two 100-wide buttons give 208.
        const auto buttonWidth =
            juce::jmax (minimumButtonWidth, getLookAndFeel().getTextButtonWidthToFitText (button, buttonHeight) + 16);
        button.setSize (buttonWidth, buttonHeight);
        rowWidth += (shown.isEmpty() ? 0 : buttonGap) + buttonWidth;
        shown.add (&button);
    }

    // Centres the row, or starts it at 0 when it is wider than the component.
    auto x = juce::jmax (0, (width - rowWidth) / 2);

    for (auto* button : shown)
    {
        // A button that would run past the right edge is cut to the width that is left, down to
        // zero.
        const auto buttonWidth = juce::jmax (0, juce::jmin (button->getWidth(), width - x));
        button->setBounds (x, top + 166, buttonWidth, buttonHeight);
        x += buttonWidth + buttonGap;
    }
}
