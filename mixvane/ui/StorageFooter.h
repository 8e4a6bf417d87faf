#pragma once

#include "mixvane/ui/AccountInfo.h"
#include "mixvane/ui/ProgressTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The bottom of every signed-in page: the account's storage use as a bar and a text, and the tier's
    badge, which reads "Upgrade" on a free account.
*/
class StorageFooter final : public juce::Component
{
public:
    StorageFooter();

    /** Called on a click on the "Upgrade" badge; nothing sets it yet, so the badge promises no click. */
    std::function<void()> onUpgrade;

    void setStorage (const AccountInfo& account);

    /** Storage from this share of the limit on is a warning, from the second one on an error. */
    static constexpr double warningFraction = 0.8;
    static constexpr double fullFraction = 0.95;

    /** The share of the limit in use: 0 while unknown or unlimited; a limit of 0 counts as 1 byte. */
    static double usedFraction (const AccountInfo& account);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

    // For the editor's tests and snapshots.
    const ProgressTrack& getTrack() const noexcept { return track; }
    const juce::Label& getLabel() const noexcept { return label; }
    const juce::String& getBadgeText() const noexcept { return badgeText; }
    bool showsUpgradeBadge() const noexcept { return showsUpgrade; }
    juce::Rectangle<float> getBadgeBounds() const noexcept { return badgeBounds; }

private:
    ProgressTrack track;
    juce::Label label;
    juce::String badgeText;
    bool showsUpgrade = false;
    juce::Rectangle<float> badgeBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StorageFooter)
};
