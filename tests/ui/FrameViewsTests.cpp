/*
 * Tests the editor's frame views with no processor behind them. StorageFooter is checked for its
 * label text, colours, fill, badge and upgrade flag across storage thresholds, for its layout and
 * for its badge click. HeaderBar is checked for the initials it builds, its update notice and its
 * layout. WebAddress::isOpenable gets a list of accepted and rejected addresses. The last tests
 * check that HeaderBar and UpdateRequiredView pass only openable addresses to their launchBrowser
 * hooks, which the tests replace so that they only record the URLs.
 */
#include "mixvane/ui/HeaderBar.h"
#include "mixvane/ui/StorageFooter.h"
#include "mixvane/ui/UpdateRequiredView.h"
#include "mixvane/ui/WebAddress.h"
#include "shared/ui/Palette.h"
#include "shared/ui/VelmoraLookAndFeel.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

namespace
{
    // Separator placed between the parts of the footer and version labels, padded with two spaces
    // on each side.
    const auto middleDot = juce::String::fromUTF8 ("  \xc2\xb7  ");

    // One row of the footer table: the account to show and what the label, track and badge must
    // then read.
    struct FooterCase
    {
        const char* name;
        AccountInfo account;
        juce::String text;
        juce::Colour labelColour;
        juce::Colour fillColour;
        double progress;
        juce::String badge;
        bool upgrade;
    };

    // Fills AccountInfo in member order with a fixed user name; unlimited defaults to false.
    AccountInfo accountOf (const char* tier, juce::int64 used, juce::int64 limit, bool unlimited = false)
    {
        return { "Ada", tier, used, limit, unlimited };
    }

    class Footer : public testing::TestWithParam<FooterCase>
    {
    protected:
        // Declared before the footer, so it is destroyed after it and the look-and-feel outlives
        // the component that uses it.
        std::shared_ptr<VelmoraLookAndFeel> lookAndFeel = sharedLookAndFeel();
        StorageFooter footer;
    };
} // namespace

TEST_P (Footer, ShowsStorageAndTierByThreshold)
{
    const auto& expected = GetParam();
    // Uses the same size as the footer inside the editor, so the layout matches what the plug-in
    // shows.
    footer.setSize (760, 52);
    footer.setStorage (expected.account);

    EXPECT_EQ (footer.getLabel().getText(), expected.text);
    EXPECT_EQ (footer.getLabel().findColour (juce::Label::textColourId), expected.labelColour);
    EXPECT_EQ (footer.getTrack().fillColour, expected.fillColour);
    EXPECT_NEAR (footer.getTrack().progress, expected.progress, 1e-9);
    EXPECT_EQ (footer.getBadgeText(), expected.badge);
    EXPECT_EQ (footer.showsUpgradeBadge(), expected.upgrade);

    // The badge has no action, so it never promises a click.
    EXPECT_EQ (footer.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

// Traced through the rows: at a ratio of 0.8 the label gains "Storage N% full" and turns orange,
// 0.949 is still orange, and 0.96 is red. Over the limit the fill stays at 1.0 while the text
// shows 150%. An empty tier shows a loading text. Only the lowercase tier "free" gets the
// "Upgrade" badge and the upgrade flag; "Free" shows as its own name.
INSTANTIATE_TEST_SUITE_P (
    Thresholds, Footer,
    testing::Values (FooterCase { "NotLoaded", accountOf ("", 5, 10), "Loading storage...", Palette::secondaryText,
                                  Palette::accent, 0.0, "", false },
                     FooterCase { "Half", accountOf ("free", 500000000, 1000000000), "500 MB / 1 GB",
                                  Palette::secondaryText, Palette::accent, 0.5, "Upgrade", true },
                     FooterCase { "JustBelowWarning", accountOf ("pro", 799999999, 1000000000), "800 MB / 1 GB",
                                  Palette::secondaryText, Palette::accent, 0.799999999, "Pro", false },
                     FooterCase { "Warning", accountOf ("free", 800000000, 1000000000),
                                  "800 MB / 1 GB" + middleDot + "Storage 80% full", Palette::orange, Palette::orange,
                                  0.8, "Upgrade", true },
                     FooterCase { "JustBelowFull", accountOf ("pro", 949000000, 1000000000),
                                  "949 MB / 1 GB" + middleDot + "Storage 95% full", Palette::orange, Palette::orange,
                                  0.949, "Pro", false },
                     FooterCase { "Full", accountOf ("free", 960000000, 1000000000),
                                  "960 MB / 1 GB" + middleDot + "Storage 96% full", Palette::red, Palette::red, 0.96,
                                  "Upgrade", true },
                     FooterCase { "OverTheLimit", accountOf ("pro", 1500000000, 1000000000),
                                  "1.5 GB / 1 GB" + middleDot + "Storage 150% full", Palette::red, Palette::red, 1.0,
                                  "Pro", false },
                     FooterCase { "Unlimited", accountOf ("studio", 3000000000, 0, true), "3 GB / Unlimited",
                                  Palette::secondaryText, Palette::red, 0.0, "Studio", false },
                     FooterCase { "NoLimit", accountOf ("pro", 10, 0),
                                  "10 bytes / 0 bytes" + middleDot + "Storage 1000% full", Palette::red, Palette::red,
                                  1.0, "Pro", false },
                     FooterCase { "FreeWithCapital", accountOf ("Free", 0, 1000), "0 bytes / 1 KB",
                                  Palette::secondaryText, Palette::accent, 0.0, "Free", false }),
    NamedAfterCase());

// Numbers traced: the badge ends 24 px from the right edge (760 - 24 = 736), matching the track's
// left inset of 24, and the track stops 12 px before the badge.
TEST (FooterLayout, TrackAndLabelSitInTheMiddleOfTheEditorsFooter)
{
    const auto lookAndFeel = sharedLookAndFeel();
    StorageFooter footer;
    footer.setSize (760, 52);
    footer.setStorage (accountOf ("free", 1, 10));

    const auto badge = footer.getBadgeBounds();
    EXPECT_EQ (footer.getTrack().getY(), 14);
    EXPECT_EQ (footer.getLabel().getY(), 24);
    EXPECT_EQ (footer.getTrack().getX(), 24);
    EXPECT_FLOAT_EQ (badge.getRight(), 736.0f);
    EXPECT_FLOAT_EQ (badge.getHeight(), 28.0f);
    EXPECT_EQ (footer.getTrack().getRight(), (int) badge.getX() - 12);
}

// Three clicks: one on the badge before onUpgrade is set, which must do nothing; one on the badge
// after it is set, which counts; and one outside the badge, which must not count.
TEST (FooterUpgrade, ClickOnTheBadgeCallsOnlyWhatTheOwnerSet)
{
    const auto lookAndFeel = sharedLookAndFeel();
    StorageFooter footer;
    footer.setSize (760, 52);
    footer.setStorage (accountOf ("free", 1, 10));

    int calls = 0;
    const auto click = [&] (juce::Point<float> position)
    {
        // Builds the event by hand, with the same point as both the position and the mouse-down
        // position, and calls mouseUp directly without going through the desktop.
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f,
                                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY, &footer, &footer, juce::Time(), position,
                                      juce::Time(), 1, false);
        footer.mouseUp (event);
    };

    click (footer.getBadgeBounds().getCentre());
    footer.onUpgrade = [&] { ++calls; };
    click (footer.getBadgeBounds().getCentre());
    click ({ 30.0f, 20.0f });

    EXPECT_EQ (calls, 1);
}

//==============================================================================
TEST (HeaderInitials, FirstLettersOfTheFirstTwoWords)
{
    // Runs of spaces and leading spaces are skipped, words after the second are ignored, and an
    // empty name gives empty initials.
    const std::pair<const char*, const char*> cases[] = {
        { "Ada Lovelace", "AL" },      { "ada", "A" }, { "ada  lovelace", "AL" },
        { "Ada King Lovelace", "AK" }, { "", "" },     { " ada", "A" },
    };

    for (const auto& [name, initials] : cases)
        EXPECT_EQ (HeaderBar::initialsOf (juce::String::fromUTF8 (name)), juce::String::fromUTF8 (initials)) << name;
}

// The notice shares the header's width with the wordmark, which shrinks while the button shows and
// gets its full bounds back once the notice is cleared.
TEST (HeaderUpdateNotice, ReadsTheVersionAndHidesWithoutAnAddress)
{
    const auto lookAndFeel = sharedLookAndFeel();
    HeaderBar header;
    header.setLookAndFeel (lookAndFeel.get());
    header.setSize (712, 36);
    const auto fullWordmark = header.getWordmarkBounds();

    header.setUpdateNotice ("1.2.0", "https://velmora.test/download");
    auto& button = header.getUpdateButton();
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getButtonText(), "Update available (1.2.0)");
    EXPECT_EQ (button.getTooltip(), "Download Velmora Mixvane 1.2.0");
    EXPECT_EQ (button.getHeight(), 28);
    // The button sits 8 px to the left of the name label.
    EXPECT_EQ (button.getRight(), header.getNameLabel().getX() - 8);
    EXPECT_LT (header.getWordmarkBounds().getWidth(), fullWordmark.getWidth());

    header.setUpdateNotice ("", "");
    EXPECT_FALSE (button.isVisible());
    // Clearing the notice hides the button but still rebuilds the tooltip from the empty version.
    EXPECT_EQ (button.getTooltip(), "Download Velmora Mixvane ");
    EXPECT_EQ (header.getWordmarkBounds(), fullWordmark);
    header.setLookAndFeel (nullptr);
}

TEST (HeaderLayout, LogoAvatarAndNameAtTheirPlaces)
{
    const auto lookAndFeel = sharedLookAndFeel();
    HeaderBar header;
    header.setSize (712, 36);

    // Traced from the right edge: the 36 px avatar starts at 712 - 36 = 676; the 160 px name label
    // ends at 666, 10 px before it; the wordmark runs from 44 to the label's left edge at 506.
    EXPECT_EQ (header.getAvatarBounds(), juce::Rectangle<float> (676, 0, 36, 36));
    EXPECT_EQ (header.getNameLabel().getBounds(), juce::Rectangle<int> (506, 0, 160, 36));
    EXPECT_EQ (header.getWordmarkBounds(), juce::Rectangle<float> (44, 0, 462, 36));
}

//==============================================================================
TEST (WebAddresses, OnlyPlainHttpsAddressesAreOpenable)
{
    // The scheme matches in any case, and a query is allowed.
    for (const auto* address : { "https://velmora.com/plugin", "HTTPS://velmora.com", "https://velmora.com?x=1" })
        EXPECT_TRUE (WebAddress::isOpenable (address)) << address;

    // Rejected: other schemes, a missing host, spaces or control characters, leading whitespace
    // and backslashes.
    for (const auto* address :
         { "", "http://velmora.com", "file:///etc/passwd", "javascript:alert(1)", "https://", "https:///path",
           "https://velmora.com/a b", "https://velmora.com/\n", " https://velmora.com", "smb://server/share",
           "/usr/bin/xterm", "https:\\\\velmora.com" })
        EXPECT_FALSE (WebAddress::isOpenable (address)) << address;
}

TEST (WebAddresses, HeaderNeverHandsAnUnsafeAddressToTheBrowser)
{
    const auto lookAndFeel = sharedLookAndFeel();
    HeaderBar header;
    header.setSize (712, 36);

    juce::StringArray opened;
    header.launchBrowser = [&] (const juce::URL& url)
    {
        opened.add (url.toString (true));
        return true;
    };

    // The button still shows and its tooltip names the rejected address; only clicking it is
    // blocked, so launchBrowser records just the later https address.
    header.setUpdateNotice ("1.2.0", "file:///etc/passwd");
    EXPECT_TRUE (header.getUpdateButton().isVisible());
    EXPECT_TRUE (header.getUpdateButton().getTooltip().contains ("file:///etc/passwd"));
    header.getUpdateButton().onClick();

    header.setUpdateNotice ("1.2.0", "https://velmora.test/download");
    header.getUpdateButton().onClick();

    EXPECT_EQ (opened, juce::StringArray ("https://velmora.test/download"));
}

TEST (WebAddresses, UpdateRequiredShowsAnUnsafeAddressAsTextOnly)
{
    const auto lookAndFeel = sharedLookAndFeel();
    // The constructor's second argument is the fallback address used when show gets an empty one.
    UpdateRequiredView view ("1.0.0", "https://velmora.test/fallback");
    view.setSize (760, 600);

    juce::StringArray opened;
    view.launchBrowser = [&] (const juce::URL& url)
    {
        opened.add (url.toString (true));
        return true;
    };

    view.show ("2.0.0", "javascript:alert(1)");
    EXPECT_FALSE (view.getDownloadButton().isVisible());
    EXPECT_TRUE (view.getAddressLabel().isVisible());
    EXPECT_EQ (view.getAddressLabel().getText(), "javascript:alert(1)");
    // onClick is called even though the button is hidden, to check that the click itself opens
    // nothing.
    view.getDownloadButton().onClick();
    EXPECT_TRUE (opened.isEmpty());

    view.show ("2.0.0", "");
    // An empty address brings the button back, and clicking it opens the fallback from the
    // constructor.
    EXPECT_TRUE (view.getDownloadButton().isVisible());
    view.getDownloadButton().onClick();
    EXPECT_EQ (opened, juce::StringArray ("https://velmora.test/fallback"));
}

TEST (UpdateRequiredVersions, InstalledAndNewVersions)
{
    const auto lookAndFeel = sharedLookAndFeel();
    UpdateRequiredView view ("1.0.0", "https://velmora.test/fallback");

    view.show ("2.0.0", "https://velmora.test/download");
    EXPECT_EQ (view.getVersionsLabel().getText(), "Installed: 1.0.0" + middleDot + "New: 2.0.0");
    EXPECT_TRUE (view.isVisible());

    // With no new version the label keeps only the installed part, with no separator.
    view.show ("", "https://velmora.test/download");
    EXPECT_EQ (view.getVersionsLabel().getText(), "Installed: 1.0.0");
}
