#pragma once

#include "mixvane/ui/WebAddress.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Covers the whole window, and takes every click, when the installed version is no longer accepted. */
class UpdateRequiredView final : public juce::Component
{
public:
    /** installedVersion is the plug-in's own; fallbackUrl opens when the verdict names no address. */
    UpdateRequiredView (const juce::String& installedVersion, const juce::String& fallbackUrl);

    /** Opens the download page; tests replace it. */
    WebAddress::Launcher launchBrowser = WebAddress::defaultBrowser();

    /** Shows the view in front of everything, without taking the keyboard focus. */
    void show (const juce::String& latestVersion, const juce::String& url);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // For the editor's tests and snapshots.
    juce::Button& getDownloadButton() noexcept { return downloadButton; }
    const juce::Label& getVersionsLabel() const noexcept { return versionsLabel; }
    const juce::Label& getAddressLabel() const noexcept { return addressLabel; }

private:
    juce::String getAddress() const;

    const juce::String installedVersion;
    const juce::String fallbackUrl;

    juce::ImageComponent logo;
    juce::Label titleLabel;
    juce::Label bodyLabel;
    juce::Label versionsLabel;
    juce::TextButton downloadButton { "Download the update" };
    juce::Label addressLabel; // in the button's place when the address may not be opened
    juce::String downloadUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateRequiredView)
};
