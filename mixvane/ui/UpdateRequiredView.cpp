/*
 * Builds a full-window notice that stays hidden until show() is called, then lists the installed
 * and the new version and offers the download address. The address comes from show() when it is
 * not empty, else from the constructor. If WebAddress accepts it, a button opens it through the
 * replaceable launchBrowser. If not, the address appears as plain text in the button's slot.
 * resized() places a centred column at fixed offsets inside a block of blockHeight pixels.
 */
#include "mixvane/ui/UpdateRequiredView.h"

#include "mixvane/ui/ButtonStyles.h"
#include "mixvane/ui/TextSeparator.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"
#include "shared/ui/VelmoraLogo.h"

namespace
{
    // On narrow windows the column shrinks to the window width minus 48, leaving 24 pixels on each
    // side.
    constexpr int columnMaxWidth = 420;
    // Equals the bottom of the lowest child, versionsLabel (offset 238 plus height 18), so
    // centring this block centres the whole content.
    constexpr int blockHeight = 256;
    constexpr int logoSize = 72;
    constexpr int buttonWidth = 220;
} // namespace

UpdateRequiredView::UpdateRequiredView (const juce::String& installedVersionToShow,
                                        const juce::String& fallbackUrlToUse)
    : installedVersion (installedVersionToShow)
    , fallbackUrl (fallbackUrlToUse)
{
    // The view itself takes clicks that land on its empty background, so nothing beneath it
    // receives them while it is shown.
    setInterceptsMouseClicks (true, true);

    logo.setImage (velmoraLogo(), juce::RectanglePlacement::centred);
    addAndMakeVisible (logo);

    titleLabel.setText ("Update Velmora Mixvane", juce::dontSendNotification);
    styleLabel (titleLabel, TextStyle::title, Palette::text, juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    bodyLabel.setText ("This version no longer works with Velmora. Install the new one to keep sending your bounces. "
                       "Your sessions and their links are kept.",
                       juce::dontSendNotification);
    styleLabel (bodyLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centredTop);
    addAndMakeVisible (bodyLabel);

    styleLabel (versionsLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centred);
    addAndMakeVisible (versionsLabel);

    stylePrimaryButton (downloadButton);
    // The address is read at click time, so a later show() with another url changes what opens;
    // open() still refuses an address that isOpenable rejects.
    downloadButton.onClick = [this] { WebAddress::open (getAddress(), launchBrowser); };
    addAndMakeVisible (downloadButton);

    styleLabel (addressLabel, TextStyle::caption, Palette::text, juce::Justification::centred);
    // Added hidden: show() decides whether this label or the button occupies the shared slot.
    addChildComponent (addressLabel);

    // Stays out of sight until show() supplies the versions and address.
    setVisible (false);
}

juce::String UpdateRequiredView::getAddress() const
{
    // An empty url from show(), or no show() yet, falls back to the constructor's address.
    return downloadUrl.isNotEmpty() ? downloadUrl : fallbackUrl;
}

void UpdateRequiredView::show (const juce::String& latestVersion, const juce::String& url)
{
    downloadUrl = url;

    auto versions = "Installed: " + installedVersion;

    // Without a latest version the label reads only "Installed: " and the installed version, with
    // no separator.
    if (latestVersion.isNotEmpty())
        versions += middleDotSeparator() + "New: " + latestVersion;

    versionsLabel.setText (versions, juce::dontSendNotification);

    // An address the browser may not open is shown as text to copy, never opened.
    const auto openable = WebAddress::isOpenable (getAddress());
    downloadButton.setVisible (openable);
    addressLabel.setText (openable ? juce::String() : getAddress(), juce::dontSendNotification);
    addressLabel.setVisible (! openable);

    setVisible (true);
    // Passing false raises it above its siblings without moving keyboard focus to it.
    toFront (false);
}

void UpdateRequiredView::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void UpdateRequiredView::resized()
{
    const auto width = getWidth();
    // Example: width 300 gives a column of 252 at x 24; width 1000 gives 420 at x 290.
    const auto columnWidth = juce::jmin (width - 48, columnMaxWidth);
    const auto x = (width - columnWidth) / 2;
    const auto y0 = (getHeight() - blockHeight) / 2;

    logo.setBounds (x + (columnWidth - logoSize) / 2, y0, logoSize, logoSize);
    titleLabel.setBounds (x, y0 + 88, columnWidth, 30);
    bodyLabel.setBounds (x, y0 + 126, columnWidth, 40);
    // The button and addressLabel share this vertical slot; show() keeps exactly one of them
    // visible.
    downloadButton.setBounds (x + (columnWidth - buttonWidth) / 2, y0 + 186, buttonWidth, 40);
    addressLabel.setBounds (x, y0 + 186, columnWidth, 40);
    versionsLabel.setBounds (x, y0 + 238, columnWidth, 18);
}
