/*
 * Declares the plug-in's window: its five pages, its size bounds, read-only getters for tests, the
 * private steps of sign-in, account and update flows, and the views it owns. Members are built in
 * the order declared here. linkedTrack follows every view it takes a reference to, and the size
 * helpers follow the views. page and lastPanelState hold the state that showPage, resized and
 * onPanelStateChanged read to decide what is visible.
 */
#pragma once

#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/ui/AccountInfo.h"
#include "mixvane/ui/DawTransport.h"
#include "mixvane/ui/HeaderBar.h"
#include "mixvane/ui/LinkedTrackFlow.h"
#include "mixvane/ui/LoginView.h"
#include "mixvane/ui/MixvanePanel.h"
#include "mixvane/ui/ModelProject.h"
#include "mixvane/ui/NewProjectView.h"
#include "mixvane/ui/ProjectPickerView.h"
#include "mixvane/ui/SidePanel.h"
#include "mixvane/ui/StorageFooter.h"
#include "mixvane/ui/TrackCard.h"
#include "mixvane/ui/TrackPickerView.h"
#include "mixvane/ui/UpdateRequiredView.h"
#include "shared/ui/EditorSizeLimits.h"
#include "shared/ui/MinimumSizeAtAttach.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VelmoraLookAndFeel;

/** The window of Velmora Mixvane. It shows one of five pages, lays out its views and is the only place
    where the user's choices reach the processor: the session, the linked track (through its own
    LinkedTrackFlow) and the window's size. The processor keeps capturing and sending without it.
*/
class AudioPluginAudioProcessorEditor final : public juce::AudioProcessorEditor, private AccountScope::Listener
{
public:
    // showPage shows exactly one page at a time, and page holds the current one.
    enum Page
    {
        signInPage = 0,
        projectsPage = 1,
        newProjectPage = 2,
        tracksPage = 3,
        mainPage = 4
    };

    static constexpr int defaultWidth = 760, defaultHeight = 600;
    // Used both for the host's resize limits and for sizeLimits, which clamps restored sizes and
    // those set by the host.
    static constexpr int minimumWidth = 720, minimumHeight = 480;
    static constexpr int maximumWidth = 1600, maximumHeight = 1100;

    explicit AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processor);
    ~AudioPluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // For tests and snapshots: what the window shows.
    int getPage() const noexcept { return page; }
    const AccountInfo& getAccount() const noexcept { return account; }
    const Model::Project& getProject() const noexcept { return linkedTrack.getProject(); }
    int getTrackIndex() const noexcept { return linkedTrack.getTrackIndex(); }
    HeaderBar& getHeader() noexcept { return header; }
    TrackCard& getTrackCard() noexcept { return trackCard; }
    MixvanePanel& getCapturePanel() noexcept { return capturePanel; }
    SidePanel& getSidePanel() noexcept { return sidePanel; }
    StorageFooter& getFooter() noexcept { return footer; }
    LoginView& getLoginView() noexcept { return loginView; }
    ProjectPickerView& getProjectPicker() noexcept { return projectPicker; }
    NewProjectView& getNewProjectView() noexcept { return newProjectView; }
    TrackPickerView& getTrackPicker() noexcept { return trackPicker; }
    UpdateRequiredView& getUpdateRequiredView() noexcept { return updateRequired; }
    DawTransport& getDawTransport() noexcept { return *dawTransport; }

private:
    void showPage (int newPage);
    void signIn (const AccountSession& signedIn);
    void showAccount();
    void accountScopeChanged() override;
    using Cause = LinkedTrackFlow::Cause;

    void signOut (Cause cause);
    void refreshAccount (bool showLoading);
    void onAccountResult (const VelmoraApi::Result& result);
    void checkForUpdate();
    void applyUpdateInfo (const UpdateCheck::Info& info);
    void onPanelStateChanged (Model::MixvaneState state);
    void locateInDaw (double seconds, const juce::String& label);

    void wireViews();
    bool isSidePanelShown() const;

    AudioPluginAudioProcessor& processor;
    std::shared_ptr<VelmoraLookAndFeel> lookAndFeel;

    // Holds what the header and footer show. It is reset when the account scope changes.
    AccountInfo account;
    // Holds the panel state seen last, so the end of an upload can be detected.
    Model::MixvaneState lastPanelState = Model::MixvaneState::idle;
    int page = signInPage;

    HeaderBar header;
    TrackCard trackCard;
    MixvanePanel capturePanel;
    SidePanel sidePanel;
    StorageFooter footer;
    std::shared_ptr<DawTransport> dawTransport;
    LoginView loginView;
    ProjectPickerView projectPicker;
    NewProjectView newProjectView;
    TrackPickerView trackPicker;
    UpdateRequiredView updateRequired;
    // Declared after trackCard, capturePanel, sidePanel and projectPicker, because its constructor
    // keeps references to them.
    LinkedTrackFlow linkedTrack;

    // Shows the buttons' tooltips (the update notice's download line).
    juce::TooltipWindow tooltips { this };

    EditorSizeLimits sizeLimits { minimumWidth, minimumHeight, maximumWidth, maximumHeight };
    // Declared after the views. resized skips storing the size while this reports that it is
    // holding the minimum size.
    MinimumSizeAtAttach sizeAtAttach { *this, minimumWidth, minimumHeight };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
