/*
 * Builds and runs the plug-in's window. The constructor hands processor members to the views,
 * wires their callbacks, restores a stored session and the saved size, then shows either the
 * account or the sign-in page. showPage decides which views are visible and lays them out again.
 * resized places the views and writes the window's size back into the processor's atomics. Account
 * figures and the update verdict are requested through processor.accountScope, and their answers
 * are applied only while the editor still exists. Choosing and dropping the linked track is left
 * to linkedTrack.
 */
#include "mixvane/ui/AudioPluginAudioProcessorEditor.h"

#include "mixvane/service/AccountAnswer.h"
#include "mixvane/service/JsonObject.h"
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

// Every answer comes back on the message thread, possibly after the window has closed: each callback
// holds a SafePointer to the editor and drops the answer when the editor is gone.
using EditorPointer = juce::Component::SafePointer<AudioPluginAudioProcessorEditor>;

// Members are initialised in the order the header declares them. linkedTrack comes last, so the
// trackCard, capturePanel, sidePanel and projectPicker it refers to are already built. Its two
// callbacks switch the page.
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
    , linkedTrack (processorToEdit, trackCard, capturePanel, sidePanel.comments, projectPicker,
                   { [this] { showPage (projectsPage); }, [this] { showPage (mainPage); } })
{
    // A restored size may lie outside what the layout is made for.
    const auto size = sizeLimits.nearestAllowed ({ processor.editorWidth.load(), processor.editorHeight.load() });

    setLookAndFeel (lookAndFeel.get());
    wireViews();

    // A stored session is restored only when the processor holds none. This happens before the
    // editor listens to the scope.
    if (! processor.session.isSignedIn())
        if (auto stored = processor.sessionStore.loadSession())
            processor.accountScope.begin (*stored);

    processor.accountScope.addListener (this);

    // If nothing could be restored, signOut with Cause::other shows the sign-in page and starts
    // the login view.
    if (processor.session.isSignedIn())
        showAccount();
    else
        signOut (Cause::other);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    // The size is set after the limits, and it is the restored size clamped by sizeLimits.
    setSize (size.getWidth(), size.getHeight());

    // Added last, so it lies in front of every page.
    addChildComponent (updateRequired);

    // Applies the processor's known verdict at once, then asks for a fresh one.
    checkForUpdate();
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // A session rejected after the window closed must reach no editor.
    processor.onSessionEnded = nullptr;
    processor.accountScope.removeListener (this);
    // The look-and-feel is cleared here, while the lookAndFeel member still holds it, before the
    // members are destroyed.
    setLookAndFeel (nullptr);
}

// Only the header is made visible here. Every other view is added hidden, and showPage reveals it.
void AudioPluginAudioProcessorEditor::wireViews()
{
    header.setAccountName (account);
    header.onSignOut = [this] { signOut (Cause::user); };
    addAndMakeVisible (header);

    trackCard.onTrackSelected = [this] (int index) { linkedTrack.selectTrack (getProject(), index, {}); };
    trackCard.onNewTrackName = [this] (const juce::String& name) { linkedTrack.selectNewTrackInProject (name); };
    trackCard.onRemoveLink = [this] { linkedTrack.removeLink (Cause::user); };
    addChildComponent (trackCard);

    capturePanel.onStateChanged = [this] (Model::MixvaneState state) { onPanelStateChanged (state); };
    // Run once with the panel's current state, because the processor may still be capturing or
    // uploading when the window opens. This makes lastPanelState, the side panel and the card's
    // enabled state match the panel from the start.
    onPanelStateChanged (capturePanel.getState());
    capturePanel.onUploaded = [this] (int versionNumber, const juce::String& trackId)
    {
        // An upload reported while another page is shown is not passed on to linkedTrack.
        if (page == mainPage)
            linkedTrack.onUploaded (versionNumber, trackId);
    };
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
    { linkedTrack.selectTrack (chosen, index, cover); };
    trackPicker.onNewTrack = [this] (const Model::Project& chosen, const juce::String& title, const juce::Image& cover)
    { linkedTrack.selectNewTrack (chosen, title, cover); };
    addChildComponent (trackPicker);

    // The destructor clears this callback again.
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
    // The update overlay covers the whole layout area, in front of every page.
    updateRequired.setBounds (window);

    // The host may save the state on another thread. Pages are shown before the window gets its
    // first size, and a size the host sets while it attaches the window is not the user's: neither
    // replaces the stored one.
    if (! window.isEmpty() && ! sizeAtAttach.isHoldingMinimum())
    {
        // exchange is used only as an atomic store, because the host may read these values on
        // another thread.
        processor.editorWidth.exchange (window.getWidth());
        processor.editorHeight.exchange (window.getHeight());
    }

    // The login view fills the margins and sits below the header row.
    auto signIn = window.reduced (margin);
    signIn.removeFromTop (headerHeight + gap);
    loginView.setBounds (signIn);

    // The footer lies along the window's bottom edge and across its width, also where a larger window
    // centres the page, like the resize corner in the window's own corner.
    footer.setBounds (getLocalBounds().removeFromBottom (footerHeight));
    auto area = window.withTrimmedBottom (footerHeight);

    area.removeFromLeft (margin);
    area.removeFromRight (margin);
    area.removeFromTop (margin);
    header.setBounds (area.removeFromTop (headerHeight));
    area.removeFromTop (gap);

    // The three picker views share one area, and showPage shows only one of them at a time.
    const auto pickers = area.withTrimmedBottom (bottomSpace);
    projectPicker.setBounds (pickers);
    newProjectView.setBounds (pickers);
    trackPicker.setBounds (pickers);

    trackCard.setBounds (area.removeFromTop (trackCardHeight));
    area.removeFromTop (gap);
    auto captureArea = area.withTrimmedBottom (bottomSpace);

    // With the side panel, the capture panel keeps 320 px, then comes a 24 px margin, and the side
    // panel gets the rest. In a 760 px window that is 712 − 320 − 24 = 368 px.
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
    // The side panel appears only on the main page and only in panel states that leave room for
    // it.
    return page == mainPage && Model::leavesRoomForSidePanel (capturePanel.getState());
}

void AudioPluginAudioProcessorEditor::showPage (int newPage)
{
    page = newPage;

    // On the sign-in page the header hides the account name and account section.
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

    // Laying out again is needed because the side panel's visibility changes how wide the capture
    // panel is.
    resized();
}

//==============================================================================
void AudioPluginAudioProcessorEditor::signIn (const AccountSession& signedIn)
{
    // The session is stored before the scope begins and before the account is shown.
    processor.sessionStore.saveSession (signedIn);
    processor.accountScope.begin (signedIn);
    showAccount();
}

void AudioPluginAudioProcessorEditor::showAccount()
{
    const auto& session = processor.session;

    account.userName = session.userName;
    header.setAccountName (account);
    header.setAccountPicture (session.picture);

    // The picture is fetched only when the session has a URL but no image. It is kept in
    // processor.session, so a later editor shows it without fetching again.
    if (! session.picture.isValid() && session.profilePictureUrl.isNotEmpty())
    {
        const EditorPointer editor (this);
        processor.accountScope.fetchImage (session.profilePictureUrl,
                                           [editor] (const juce::Image& picture)
                                           {
                                               if (editor == nullptr)
                                                   return;

                                               editor->processor.session.picture = picture;
                                               editor->header.setAccountPicture (picture);
                                           });
    }

    // Clears the shown figures while the new ones load, then shows the linked track or the project
    // picker.
    refreshAccount (true);
    linkedTrack.showLinkedTarget();
}

void AudioPluginAudioProcessorEditor::signOut (Cause cause)
{
    // The capture panel is left according to the cause before the scope ends and the stored
    // session is cleared.
    linkedTrack.leaveCapturePanel (cause);
    processor.accountScope.end();
    processor.sessionStore.clearSession();

    showPage (signInPage);

    loginView.start();
    // The login view's timer is started at 1000 ms after start.
    loginView.startTimer (1000);
}

// Whatever the window shows of an account goes with it; the views that keep some forget it themselves.
void AudioPluginAudioProcessorEditor::accountScopeChanged()
{
    // linkedTrack forgets its project first. The account figures and picture are then reset, and
    // the update verdict is asked for again in the new scope.
    linkedTrack.forget();

    account = {};
    header.setAccountName (account);
    header.setAccountPicture ({});
    footer.setStorage (account);

    checkForUpdate();
}

//==============================================================================
void AudioPluginAudioProcessorEditor::onPanelStateChanged (Model::MixvaneState state)
{
    // Only a change from uploading to done or failed counts here. For example, going from
    // uploading to done refreshes the footer, but going from idle to done does not.
    const auto uploadEnded = lastPanelState == Model::MixvaneState::uploading &&
                             (state == Model::MixvaneState::done || state == Model::MixvaneState::failed);
    lastPanelState = state;

    // The footer keeps its figures until the new ones arrive.
    if (uploadEnded)
        refreshAccount (false);

    sidePanel.setVisible (isSidePanelShown());
    // The track card is disabled during an upload, so the target cannot change partway through it.
    trackCard.setEnabled (state != Model::MixvaneState::uploading);
    resized();
}

//==============================================================================
void AudioPluginAudioProcessorEditor::refreshAccount (bool showLoading)
{
    // Only the user name is kept, so isKnown stays false and the footer shows loading until the
    // answer arrives.
    if (showLoading)
    {
        const auto userName = account.userName;
        account = {};
        account.userName = userName;
        footer.setStorage (account);
    }

    const EditorPointer editor (this);
    processor.accountScope.call ("pluginAccount", makeJsonObject ({}),
                                 [editor] (const VelmoraApi::Result& result)
                                 {
                                     if (editor != nullptr)
                                         editor->onAccountResult (result);
                                 });
}

void AudioPluginAudioProcessorEditor::onAccountResult (const VelmoraApi::Result& result)
{
    // A failed call and an answer that cannot be read both give nullopt.
    const auto answer = result.succeeded() ? AccountAnswer::read (result.data) : std::nullopt;

    // A failed answer keeps the figures shown until the next one.
    if (! answer.has_value())
        return;

    account.tier = answer->tier;
    account.bytesUsed = answer->bytesUsed;
    account.storageLimit = answer->storageLimit;
    account.unlimited = answer->unlimited;
    account.answered = true;
    footer.setStorage (account);

    // The controller gets the same answer after the footer has been updated.
    processor.controller.takeAccountAnswer (*answer);
}

// The verdict is the processor's; the window asks for it in the account scope like for everything else,
// and again when the scope changes.
void AudioPluginAudioProcessorEditor::checkForUpdate()
{
    applyUpdateInfo (processor.updateCheck.getInfo());

    const EditorPointer editor (this);
    // The callback is wrapped by accountScope.withinScope and holds a SafePointer, so a verdict
    // that arrives after the editor is gone is dropped.
    processor.updateCheck.check (processor.accountScope.withinScope (std::function<void (const UpdateCheck::Info&)> (
        [editor] (const UpdateCheck::Info& info)
        {
            if (editor != nullptr)
                editor->applyUpdateInfo (info);
        })));
}

void AudioPluginAudioProcessorEditor::applyUpdateInfo (const UpdateCheck::Info& info)
{
    // A required update shows both the header notice and the overlay. An available update shows
    // only the notice. Any other status clears both.
    const auto required = info.status == UpdateCheck::Info::updateRequired;

    if (required || info.status == UpdateCheck::Info::updateAvailable)
        header.setUpdateNotice (info.latestVersion, info.downloadURL);
    else
        header.setUpdateNotice ({}, {});

    if (required)
        updateRequired.show (info.latestVersion, info.downloadURL);
    else
        updateRequired.setVisible (false);
}

void AudioPluginAudioProcessorEditor::locateInDaw (double seconds, const juce::String& label)
{
    // Asks the DAW transport to locate to the given seconds. Whether it reports sent decides which
    // message the side panel shows.
    if (dawTransport->locate (seconds, 0.0) == DawTransport::sent)
        sidePanel.showStatus ("Sent " + label + " to your DAW");
    else
        sidePanel.showStatus ("MMC unavailable");
}
