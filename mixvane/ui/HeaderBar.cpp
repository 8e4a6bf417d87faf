/*
 * Draws the top bar: logo, wordmark, an optional update button, the account name, and an avatar
 * that opens a sign-out menu. resized carves fixed strips from both ends and leaves the rest to
 * the button and the wordmark. paint draws the wordmark and, when showAccount is set, the picture
 * or a gradient disc with initials. setUpdateNotice shows or hides the button and lays the bar out
 * again; the button opens the stored address.
 */
#include "mixvane/ui/HeaderBar.h"

#include "mixvane/ui/AccentGradient.h"
#include "mixvane/ui/ButtonStyles.h"
#include "mixvane/ui/RoundedImage.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"
#include "shared/ui/VelmoraLogo.h"

namespace
{
    constexpr int logoSize = 36;
    constexpr int avatarSize = 36;
    constexpr int nameWidth = 160;
    constexpr int updateButtonHeight = 28;
} // namespace

HeaderBar::HeaderBar()
{
    logo.setImage (velmoraLogo(), juce::RectanglePlacement::centred);
    addAndMakeVisible (logo);

    styleLabel (nameLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centredRight);
    addAndMakeVisible (nameLabel);

    stylePrimaryButton (updateButton);
    updateButton.onClick = [this] { openUpdatePage(); };
    addChildComponent (updateButton);
}

// Takes at most two letters, from the first non-empty words: "jazz  band crew" gives "JB", and an
// empty or all-space name gives an empty string.
juce::String HeaderBar::initialsOf (const juce::String& userName)
{
    juce::String letters;

    // Every space splits, so two spaces in a row give an empty word that adds nothing.
    for (const auto& word : juce::StringArray::fromTokens (userName, " ", ""))
    {
        if (letters.length() >= 2)
            break;

        if (word.isNotEmpty())
            letters += word.substring (0, 1).toUpperCase();
    }

    return letters;
}

void HeaderBar::setAccountName (const AccountInfo& account)
{
    nameLabel.setText (account.userName, juce::dontSendNotification);
    initials = initialsOf (account.userName);
    repaint();
}

void HeaderBar::setAccountPicture (const juce::Image& image)
{
    if (image != picture)
        picture = image;

    // Repaints even when the image is unchanged.
    repaint();
}

void HeaderBar::setUpdateNotice (const juce::String& version, const juce::String& url)
{
    updateUrl = url;
    // A version adds itself in parentheses; an empty version leaves the text as "Update
    // available".
    updateButton.setButtonText ("Update available" + (version.isNotEmpty() ? " (" + version + ")" : juce::String()));

    // An address the browser may not open stays readable in the tooltip.
    const auto tooltip = "Download Velmora Mixvane " + version;
    updateButton.setTooltip (WebAddress::isOpenable (url) || url.isEmpty() ? tooltip : tooltip + " from " + url);

    // An empty address hides the button. resized runs again because the button's visibility
    // changes how the free area is shared.
    updateButton.setVisible (url.isNotEmpty());
    resized();
}

void HeaderBar::openUpdatePage()
{
    if (updateUrl.isNotEmpty())
        WebAddress::open (updateUrl, launchBrowser);
}

void HeaderBar::resized()
{
    const auto height = getHeight();
    auto area = getLocalBounds();

    // Each strip takes at most what is left; the account's strips stay reserved on the sign-in page too.
    const auto logoStrip = area.removeFromLeft (logoSize);
    // The logo is centred vertically in its 36 px strip, then 8 px separate it from the wordmark.
    logo.setBounds (logoStrip.getX(), (height - logoSize) / 2, logoStrip.getWidth(), logoSize);
    area.removeFromLeft (8);

    const auto avatarStrip = area.removeFromRight (avatarSize);
    avatarBounds = avatarStrip.withY ((height - avatarSize) / 2).withHeight (avatarSize).toFloat();
    area.removeFromRight (10);

    // The name takes a fixed 160 px left of the avatar, or whatever is left when that is less.
    nameLabel.setBounds (area.removeFromRight (nameWidth));

    if (updateButton.isVisible())
    {
        area.removeFromRight (8);
        const auto buttonWidth = getLookAndFeel().getTextButtonWidthToFitText (updateButton, updateButtonHeight) + 20;
        const auto buttonY = (height - updateButtonHeight) / 2;

        // When the button fits, it sits at the right of the remaining area. Otherwise it takes the
        // whole remaining area and is centred on it at full width, where it may spill over its
        // neighbours, and the wordmark is left with no width.
        if (area.getWidth() >= buttonWidth)
            updateButton.setBounds (area.removeFromRight (buttonWidth).withY (buttonY).withHeight (updateButtonHeight));
        else
        {
            const auto centre = area.removeFromRight (area.getWidth()).getCentreX();
            updateButton.setBounds (centre - buttonWidth / 2, buttonY, buttonWidth, updateButtonHeight);
        }
    }

    wordmarkBounds = area.toFloat();
}

void HeaderBar::paint (juce::Graphics& g)
{
    juce::AttributedString wordmark;
    wordmark.append ("VELMORA", fontForStyle (TextStyle::title), Palette::accent);
    wordmark.append (" Mixvane", makeFont (18.0f, "Regular"), Palette::text);
    wordmark.setJustification (juce::Justification::centredLeft);
    wordmark.draw (g, wordmarkBounds);

    if (! showAccount)
        return;

    // A loaded picture replaces the drawn disc and initials.
    if (picture.isValid())
    {
        drawRoundedImage (g, picture, avatarBounds, avatarBounds.getWidth() / 2.0f);
        return;
    }

    g.setGradientFill (accentGradient (avatarBounds));
    g.fillEllipse (avatarBounds);

    g.setColour (Palette::white);
    g.setFont (fontForStyle (TextStyle::emphasis));
    g.drawText (initials, avatarBounds, juce::Justification::centred, true);
}

void HeaderBar::mouseUp (const juce::MouseEvent& event)
{
    if (showAccount && avatarBounds.contains (event.position))
        showAccountMenu();
}

void HeaderBar::showAccountMenu()
{
    juce::PopupMenu menu;
    // Item 1 is the only choice; a dismissed menu reports 0, which does nothing.
    menu.addItem (1, "Sign out");

    const auto target = localAreaToGlobal (avatarBounds.getSmallestIntegerContainer());
    const juce::Component::SafePointer<HeaderBar> header (this);

    // The window may close while the menu is open.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target),
                        [header] (int chosen)
                        {
                            if (chosen == 1 && header != nullptr && header->onSignOut != nullptr)
                                header->onSignOut();
                        });
}
