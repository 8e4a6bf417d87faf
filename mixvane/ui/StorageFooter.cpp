/*
 * Shows the account's storage use as a coloured progress track with a text line under it, and a
 * tier badge at the right. setStorage derives the used share through usedFraction, picks colours
 * from the warning and full thresholds, writes the text and badge, then lays out and repaints.
 * resized sizes the badge from its text before splitting the width, and mouseUp fires onUpgrade
 * only for a click inside the badge while it reads Upgrade.
 */
#include "mixvane/ui/StorageFooter.h"

#include "mixvane/ui/AccentGradient.h"
#include "mixvane/ui/ByteFormat.h"
#include "mixvane/ui/TextSeparator.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

#include <cmath>

namespace
{
    constexpr int sideMargin = 24;
    constexpr int verticalMargin = 8;
    constexpr int badgeHeight = 28;
    constexpr float badgeCornerRadius = 16.0f; // above half the height: a pill
    constexpr int trackHeight = 6;
    constexpr int labelHeight = 14;
    constexpr int blockHeight = 24; // track, a 4-pixel gap and the label

    juce::Font badgeFont()
    {
        return fontForStyle (TextStyle::caption);
    }

    // Rounded in 64 bits: without a limit any use is a huge share, far past what an int holds.
    juce::int64 percentOf (double fraction)
    {
        constexpr auto largest = 9.0e18;
        // For example 0.873 becomes 87.3 and rounds to 87; a negative share clamps to 0.
        return (juce::int64) std::llround (juce::jlimit (0.0, largest, fraction * 100.0));
    }
} // namespace

StorageFooter::StorageFooter()
{
    addAndMakeVisible (track);

    styleLabel (label, TextStyle::footnote, Palette::secondaryText, juce::Justification::centredLeft);
    addAndMakeVisible (label);
}

double StorageFooter::usedFraction (const AccountInfo& account)
{
    if (! account.isKnown() || account.unlimited)
        return 0.0;

    // A zero or negative limit is read as one byte, so nothing divides by zero; 500 bytes used
    // then gives a share of 500.0.
    const auto limit = juce::jmax (account.storageLimit, (juce::int64) 1);
    return static_cast<double> (account.bytesUsed) / static_cast<double> (limit);
}

void StorageFooter::setStorage (const AccountInfo& account)
{
    const auto known = account.isKnown();
    const auto fraction = usedFraction (account);

    // Only the bar is clamped; colours and the percent below use the raw share, so 1.3 fills the
    // bar yet reads 130%.
    track.progress = juce::jlimit (0.0, 1.0, fraction);

    // While unknown the bar keeps the accent colour; otherwise 0.9 of the limit turns it orange,
    // and 0.95 or more, or any use at or past the limit, turns it red.
    if (! known)
        track.fillColour = Palette::accent;
    else if (account.bytesUsed >= account.storageLimit || fraction >= fullFraction)
        track.fillColour = Palette::red;
    else if (fraction >= warningFraction)
        track.fillColour = Palette::orange;
    else
        track.fillColour = Palette::accent;

    track.repaint();

    // An unknown or unlimited account has a share of 0, so its label keeps the secondary colour.
    const auto labelColour = fraction < warningFraction ? Palette::secondaryText
                             : fraction >= fullFraction ? Palette::red
                                                        : Palette::orange;
    label.setColour (juce::Label::textColourId, labelColour);

    juce::String text;

    if (! known)
        text = "Loading storage...";
    else if (account.unlimited)
        text = formatBytes (account.bytesUsed) + " / Unlimited";
    else
    {
        text = formatBytes (account.bytesUsed) + " / " + formatBytes (account.storageLimit);

        // Below the warning share the line states only use and limit; at 0.9 of the limit it adds
        // a separator and Storage 90% full.
        if (fraction >= warningFraction)
            text += middleDotSeparator() + "Storage " + juce::String (percentOf (fraction)) + "% full";
    }

    label.setText (text, juce::dontSendNotification);

    // Any other tier shows its own name with a capital first letter, so pro reads Pro; an empty
    // tier leaves no badge to paint.
    showsUpgrade = account.tier == "free";
    badgeText = showsUpgrade ? juce::String ("Upgrade")
                             : account.tier.substring (0, 1).toUpperCase() + account.tier.substring (1);

    // The badge has no action yet, so it keeps the normal cursor.
    setMouseCursor (juce::MouseCursor::NormalCursor);

    resized();
    repaint();
}

void StorageFooter::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto area = juce::Rectangle<int> (sideMargin, verticalMargin, juce::jmax (0, width - 2 * sideMargin),
                                            juce::jmax (0, height - 2 * verticalMargin));

    // The badge is its text width plus 12 pixels per side; its strip never exceeds the inner
    // width, but the badge keeps its full width centred on the strip.
    const auto badgeWidth = static_cast<int> (std::ceil (badgeFont().getStringWidthFloat (badgeText))) + 24;
    const auto strip = juce::jmin (area.getWidth(), badgeWidth);
    const auto stripArea = area.withLeft (area.getRight() - strip);
    badgeBounds = juce::Rectangle<int> (badgeWidth, badgeHeight).withCentre (stripArea.getCentre()).toFloat();

    const auto columnWidth = juce::jmax (0, width - 2 * sideMargin - strip - 12);
    // The 24-pixel block is centred vertically: a height of 60 gives 8 + (60 - 16 - 24) / 2 = 18.
    const auto trackY = verticalMargin + (height - 2 * verticalMargin - blockHeight) / 2;

    track.setBounds (sideMargin, trackY, columnWidth, trackHeight);
    label.setBounds (sideMargin, trackY + 10, columnWidth, labelHeight);
}

void StorageFooter::paint (juce::Graphics& g)
{
    g.fillAll (Palette::surface);

    g.setColour (Palette::switchOff);
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 1));

    if (badgeText.isEmpty())
        return;

    g.setGradientFill (accentGradient (badgeBounds));
    g.fillRoundedRectangle (badgeBounds, badgeCornerRadius);

    g.setColour (Palette::white);
    g.setFont (badgeFont());
    g.drawText (badgeText, badgeBounds, juce::Justification::centred, true);
}

void StorageFooter::mouseUp (const juce::MouseEvent& event)
{
    if (showsUpgrade && badgeBounds.contains (event.position) && onUpgrade != nullptr)
        onUpgrade();
}
