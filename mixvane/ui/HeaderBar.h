#pragma once

#include "mixvane/ui/AccountInfo.h"
#include "mixvane/ui/WebAddress.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The top of every page: the logo and wordmark, the update notice, and the signed-in account's name
    and avatar, whose menu signs out.
*/
class HeaderBar final : public juce::Component
{
public:
    HeaderBar();

    /** Set by the editor; called when the user picks "Sign out". */
    std::function<void()> onSignOut;

    /** Draw the avatar and react to clicks on it; false on the sign-in page. */
    bool showAccount = true;

    /** Opens the update's download page; tests replace it. */
    WebAddress::Launcher launchBrowser = WebAddress::defaultBrowser();

    void setAccountName (const AccountInfo& account);
    void setAccountPicture (const juce::Image& image);

    /** Shows "Update available" when url is not empty, hides the notice otherwise. */
    void setUpdateNotice (const juce::String& version, const juce::String& url);

    /** Up to two upper-case letters: the first of each of the name's first words. */
    static juce::String initialsOf (const juce::String& userName);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

    // For the editor's tests and snapshots.
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    const juce::String& getInitials() const noexcept { return initials; }
    const juce::Image& getPicture() const noexcept { return picture; }
    juce::Rectangle<float> getAvatarBounds() const noexcept { return avatarBounds; }
    juce::Rectangle<float> getWordmarkBounds() const noexcept { return wordmarkBounds; }

private:
    void openUpdatePage();
    void showAccountMenu();

    juce::ImageComponent logo;
    juce::Label nameLabel;
    juce::TextButton updateButton;
    juce::String updateUrl;
    juce::String initials;
    juce::Image picture;
    juce::Rectangle<float> wordmarkBounds;
    juce::Rectangle<float> avatarBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
