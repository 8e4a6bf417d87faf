#include "mixvane/ui/AudioPluginAudioProcessorEditor.h"

#include "velmora/BuildSettings.h"
#include "shared/ui/Palette.h"
#include "shared/ui/VelmoraLookAndFeel.h"

namespace
{
    constexpr int margin = 24;
    constexpr int headerHeight = 36;
    constexpr int gap = 16;
    constexpr int footerHeight = 52;
    constexpr int bottomSpace = 12;
    constexpr int trackCardHeight = 112;
    constexpr int capturePanelWidth = 320;
} // namespace

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
    , lookAndFeel (sharedLookAndFeel())
    , capturePanel (processorToEdit.engine, processorToEdit.preview, processorToEdit.uploader, processorToEdit.autoSend,
                    processorToEdit.controller, processorToEdit.stemsSaves)
    , sidePanel (processorToEdit.accountScope, processorToEdit.link, processorToEdit.environment.clock)
    , dawTransport (sharedDawTransport())
    , loginView (processorToEdit.pool, processorToEdit.client.getSettings(), processorToEdit.environment.clock)
    , projectPicker (processorToEdit.accountScope)
    , newProjectView (processorToEdit.accountScope)
    , trackPicker (processorToEdit.accountScope)
    , updateRequired (BuildSettings::pluginVersion, processorToEdit.client.getSettings().downloadPageUrl)
{
    // A restored size may lie outside what the layout is made for.
    const auto size = sizeLimits.nearestAllowed ({ processor.editorWidth.load(), processor.editorHeight.load() });

    setLookAndFeel (lookAndFeel.get());
    wireViews();

    if (! processor.session.isSignedIn())
        if (auto stored = processor.sessionStore.loadSession())
            processor.accountScope.begin (*stored);

    processor.accountScope.addListener (this);

    if (processor.session.isSignedIn())
        showAccount();
    else
        signOut (Cause::other);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (size.getWidth(), size.getHeight());

    // Added last, so it lies in front of every page.
    addChildComponent (updateRequired);

    checkForUpdate();
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // A session rejected after the window closed must reach no editor.
    processor.onSessionEnded = nullptr;
    processor.accountScope.removeListener (this);
    setLookAndFeel (nullptr);
}

void AudioPluginAudioProcessorEditor::wireViews()
{
    header.setAccountName (account);
    header.onSignOut = [this] { signOut (Cause::user); };
    addAndMakeVisible (header);

    trackCard.onTrackSelected = [this] (int index) { selectTrack (project, index, {}); };
    trackCard.onNewTrackName = [this] (const juce::String& name) { onNewTrackName (name); };
    trackCard.onRemoveLink = [this] { removeLink (Cause::user); };
    addChildComponent (trackCard);

    capturePanel.onStateChanged = [this] (Model::MixvaneState state) { onPanelStateChanged (state); };
    onPanelStateChanged (capturePanel.getState());
    capturePanel.onUploaded = [this] (int versionNumber, const juce::String& trackId)
    { onUploaded (versionNumber, trackId); };
    addChildComponent (capturePanel);

    sidePanel.comments.onTimecode = [this] (double seconds, const juce::String& label)
    { locateInDaw (seconds, label); };
    addChildComponent (sidePanel);

    footer.setStorage (account);
    addChildComponent (footer);

    loginView.onSignedIn = [this] (const AccountSession& signedIn) { signIn (signedIn); };
    addChildComponent (loginView);

    projectPicker.onProjectChosen = [this] (const Model::ProjectSummary& summary, const juce::Image& cover)
    {
        trackPicker.load (summary, cover);
        showPage (tracksPage);
    };
    projectPicker.onNewProject = [this] (const std::vector<Model::ArtistSummary>& artists)
    {
        showPage (newProjectPage);
        newProjectView.setArtists (artists);
    };
    addChildComponent (projectPicker);

    newProjectView.onCancel = [this] { showPage (projectsPage); };
    newProjectView.onProjectsChanged = [this] { projectPicker.reload(); };
    newProjectView.onCreated = [this] (const Model::ProjectSummary& summary)
    {
        trackPicker.load (summary, {});
        showPage (tracksPage);
    };
    addChildComponent (newProjectView);

    trackPicker.onBack = [this] { showPage (projectsPage); };
    trackPicker.onTrackChosen = [this] (const Model::Project& chosen, int index, const juce::Image& cover)
    { selectTrack (chosen, index, cover); };
    trackPicker.onNewTrack = [this] (const Model::Project& chosen, const juce::String& title, const juce::Image& cover)
    { selectNewTrack (chosen, title, cover); };
    addChildComponent (trackPicker);

    processor.onSessionEnded = [this] { signOut (Cause::other); };
}

//==============================================================================
void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void AudioPluginAudioProcessorEditor::resized()
{
    // A host that sets a size outside the limits gets the page at the nearest allowed size.
    const auto window = sizeLimits.getLayoutBounds (*this);
    updateRequired.setBounds (window);

    // The host may save the state on another thread. Pages are shown before the window gets its
    // first size, and the host attaches the window at the minimum size: neither replaces the stored one.
    if (! window.isEmpty() && ! sizeAtAttach.isHoldingMinimum())
    {
        processor.editorWidth.exchange (window.getWidth());
        processor.editorHeight.exchange (window.getHeight());
    }

    auto signIn = window.reduced (margin);
    signIn.removeFromTop (headerHeight + gap);
    loginView.setBounds (signIn);

    auto area = window;
    footer.setBounds (area.removeFromBottom (footerHeight));

    area.removeFromLeft (margin);
    area.removeFromRight (margin);
    area.removeFromTop (margin);
    header.setBounds (area.removeFromTop (headerHeight));
    area.removeFromTop (gap);

    const auto pickers = area.withTrimmedBottom (bottomSpace);
    projectPicker.setBounds (pickers);
    newProjectView.setBounds (pickers);
    trackPicker.setBounds (pickers);

    trackCard.setBounds (area.removeFromTop (trackCardHeight));
    area.removeFromTop (gap);
    auto captureArea = area.withTrimmedBottom (bottomSpace);

    if (isSidePanelShown())
    {
        capturePanel.setBounds (captureArea.removeFromLeft (capturePanelWidth));
        captureArea.removeFromLeft (margin);
        sidePanel.setBounds (captureArea);
    }
    else
    {
        capturePanel.setBounds (captureArea);
    }
}

bool AudioPluginAudioProcessorEditor::isSidePanelShown() const
{
    return page == mainPage && Model::leavesRoomForSidePanel (capturePanel.getState());
}

void AudioPluginAudioProcessorEditor::showPage (int newPage)
{
    page = newPage;

    header.showAccount = page != signInPage;
    header.getNameLabel().setVisible (page != signInPage);
    header.repaint();

    footer.setVisible (page != signInPage);
    loginView.setVisible (page == signInPage);
    projectPicker.setVisible (page == projectsPage);
    newProjectView.setVisible (page == newProjectPage);
    trackPicker.setVisible (page == tracksPage);
    trackCard.setVisible (page == mainPage);
    capturePanel.setVisible (page == mainPage);
    sidePanel.setVisible (isSidePanelShown());

    resized();
}
