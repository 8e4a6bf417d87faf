#include "mixvane/service/AccountAnswer.h"
#include "mixvane/service/JsonObject.h"
#include "mixvane/ui/AudioPluginAudioProcessorEditor.h"

#include <limits>

// Every answer comes back on the message thread, possibly after the window has closed: each callback
// holds a SafePointer to the editor and drops the answer when the editor is gone.
using EditorPointer = juce::Component::SafePointer<AudioPluginAudioProcessorEditor>;

void AudioPluginAudioProcessorEditor::signIn (const AccountSession& signedIn)
{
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

    refreshAccount (true);
    showLinkedTarget();
}

void AudioPluginAudioProcessorEditor::signOut (Cause cause)
{
    leaveCapturePanel (cause);
    processor.accountScope.end();
    processor.sessionStore.clearSession();

    showPage (signInPage);

    loginView.start();
    loginView.startTimer (1000);
}

// Whatever the window shows of an account goes with it; the views that keep some forget it themselves.
void AudioPluginAudioProcessorEditor::accountScopeChanged()
{
    tracksRequests.invalidate();
    coverRequests.invalidate();

    account = {};
    header.setAccountName (account);
    header.setAccountPicture ({});
    footer.setStorage (account);

    project = {};
    trackIndex = 0;
    trackCard.setCover ({});

    checkForUpdate();
}

// A rejected session or a track the service no longer shows is not the user's choice: the take in
// review stays and is shown again once they are signed in and linked.
void AudioPluginAudioProcessorEditor::leaveCapturePanel (Cause cause)
{
    if (cause == Cause::user)
        capturePanel.setState (Model::MixvaneState::idle);
    else
        capturePanel.leaveKeepingCapture();
}

void AudioPluginAudioProcessorEditor::showLinkedTarget()
{
    const auto target = processor.getTarget();

    if (! (target.isLinked() && (target.trackId.isNotEmpty() || target.trackTitle.isNotEmpty())))
    {
        showPage (projectsPage);
        projectPicker.reload();
        return;
    }

    // Until the service answers, the linked track is all the project there is.
    tracksRequests.invalidate();
    project = {};
    project.projectName = target.projectName;
    project.artistName = target.artistName;
    project.projectId = target.projectId;
    project.artistId = target.artistId;
    project.cover = target.coverUrl;
    project.tracks.push_back ({ target.trackTitle, target.trackId.isEmpty() ? 0 : -1, target.trackId });

    trackIndex = 0;
    syncSelection();
    showPage (mainPage);

    trackCard.setCover ({});
    fetchCardCover (target.coverUrl);
    refreshTracks();
}

// The card shows the cover only while it still shows that project, for the account that asked.
void AudioPluginAudioProcessorEditor::fetchCardCover (const juce::String& address)
{
    const auto ticket = coverRequests.next();

    if (address.isEmpty())
        return;

    const EditorPointer editor (this);
    processor.accountScope.fetchImage (address,
                                       [editor, ticket, projectId = project.projectId] (const juce::Image& cover)
                                       {
                                           if (editor == nullptr || ! editor->coverRequests.isCurrent (ticket) ||
                                               editor->project.projectId != projectId)
                                               return;

                                           editor->trackCard.setCover (cover);
                                       });
}

TrackTarget AudioPluginAudioProcessorEditor::selectedTarget() const
{
    TrackTarget target;
    target.artistId = project.artistId;
    target.projectId = project.projectId;
    target.artistName = project.artistName;
    target.projectName = project.projectName;
    target.coverUrl = project.cover;

    if (juce::isPositiveAndBelow (trackIndex, project.tracks.size()))
    {
        const auto& track = project.tracks[(size_t) trackIndex];
        target.trackId = track.trackId;
        target.trackTitle = track.title;
    }

    return target;
}

void AudioPluginAudioProcessorEditor::selectTrack (const Model::Project& newProject, int index,
                                                   const juce::Image& cover)
{
    capturePanel.setState (Model::MixvaneState::idle);

    const auto projectChanged = newProject.projectId != project.projectId || newProject.artistId != project.artistId;
    project = newProject;
    trackIndex = index;
    processor.setTarget (selectedTarget());

    // Another project's cover must not stay on the card, nor arrive there late.
    if (cover.isValid())
    {
        coverRequests.invalidate();
        trackCard.setCover (cover);
    }
    else if (projectChanged)
    {
        trackCard.setCover ({});
        fetchCardCover (project.cover);
    }

    syncSelection();
    showPage (mainPage);
}

void AudioPluginAudioProcessorEditor::removeLink (Cause cause)
{
    leaveCapturePanel (cause);
    tracksRequests.invalidate();
    coverRequests.invalidate();
    processor.setTarget (TrackTarget {});

    // No project is shown any more: picking one again, even the same, brings its cover back.
    project = {};
    trackIndex = 0;
    trackCard.setCover ({});

    showPage (projectsPage);
    projectPicker.reload();
}

void AudioPluginAudioProcessorEditor::syncSelection()
{
    trackCard.setProject (project, trackIndex);

    const auto selection = selectedTarget();
    sidePanel.comments.setTrack (selection.artistId, selection.projectId, selection.trackId);

    const auto createdCount = std::count_if (project.tracks.begin(), project.tracks.end(),
                                             [] (const Model::Track& track) { return track.trackId.isNotEmpty(); });

    int nextVersion = 0;

    if (juce::isPositiveAndBelow (trackIndex, project.tracks.size()))
    {
        // A count that no version number can follow is as good as unknown: the panel says "the next version".
        const auto versionCount = project.tracks[(size_t) trackIndex].versionCount;
        nextVersion = versionCount < 0 || versionCount >= std::numeric_limits<int>::max()
                          ? 0
                          : static_cast<int> (versionCount) + 1;
    }

    // The panel hands forApproval to the controller together with the target, so it goes first.
    capturePanel.forApproval = project.isForApproval();
    capturePanel.setTarget (selection, nextVersion, static_cast<int> (createdCount));
}

void AudioPluginAudioProcessorEditor::onNewTrackName (const juce::String& name)
{
    selectNewTrack (project, name, {});
}

// A track named here exists only in the plug-in until its first upload creates it.
void AudioPluginAudioProcessorEditor::selectNewTrack (const Model::Project& base, const juce::String& title,
                                                      const juce::Image& cover)
{
    auto withNewTrack = base;
    withNewTrack.tracks.push_back ({ title, 0, {} });
    selectTrack (withNewTrack, static_cast<int> (withNewTrack.tracks.size()) - 1, cover);
}

//==============================================================================
void AudioPluginAudioProcessorEditor::refreshTracks()
{
    // The answer is for this project, asked for by this account; the user may leave both before it comes.
    const EditorPointer editor (this);
    processor.accountScope.call (
        "pluginListTracks", makeJsonObject ({ { "artistId", project.artistId }, { "projectId", project.projectId } }),
        [editor, ticket = tracksRequests.next(), artistId = project.artistId,
         projectId = project.projectId] (const VelmoraApi::Result& result)
        {
            if (editor == nullptr || ! editor->tracksRequests.isCurrent (ticket))
                return;

            const auto target = editor->processor.getTarget();

            if (editor->project.projectId != projectId || editor->project.artistId != artistId ||
                target.projectId != projectId || target.artistId != artistId)
                return;

            editor->onTracksResult (result);
        });
}

void AudioPluginAudioProcessorEditor::onTracksResult (const VelmoraApi::Result& result)
{
    const auto target = processor.getTarget();
    const auto uploading = capturePanel.getState() == Model::MixvaneState::uploading;

    if (result.status == 403 || result.status == 404)
    {
        if (! uploading)
            removeLink (Cause::other);

        return;
    }

    if (! result.succeeded())
        return;

    auto fresh = Model::Project::fromJson (result.data);

    // A track that its first upload will create is not on the service yet.
    if (target.isLinked() && target.trackId.isEmpty() && target.trackTitle.isNotEmpty())
        fresh.tracks.push_back ({ target.trackTitle, 0, {} });

    int found = -1;

    for (int index = 0; index < static_cast<int> (fresh.tracks.size()); ++index)
    {
        const auto& track = fresh.tracks[(size_t) index];

        if (track.trackId == target.trackId && (target.trackId.isNotEmpty() || track.title == target.trackTitle))
            found = index;
    }

    if (found < 0)
    {
        if (! uploading)
            removeLink (Cause::other);

        return;
    }

    project = fresh;
    trackIndex = found;

    // A title changed on the service reaches the linked track.
    auto updated = target;
    updated.artistId = fresh.artistId;
    updated.projectId = fresh.projectId;
    updated.artistName = fresh.artistName;
    updated.projectName = fresh.projectName;
    updated.coverUrl = fresh.cover;
    updated.trackTitle = fresh.tracks[(size_t) found].title;
    processor.setTarget (updated);

    syncSelection();
}

//==============================================================================
void AudioPluginAudioProcessorEditor::onPanelStateChanged (Model::MixvaneState state)
{
    const auto uploadEnded = lastPanelState == Model::MixvaneState::uploading &&
                             (state == Model::MixvaneState::done || state == Model::MixvaneState::failed);
    lastPanelState = state;

    // The footer keeps its figures until the new ones arrive.
    if (uploadEnded)
        refreshAccount (false);

    sidePanel.setVisible (isSidePanelShown());
    trackCard.setEnabled (state != Model::MixvaneState::uploading);
    resized();
}

void AudioPluginAudioProcessorEditor::onUploaded (int versionNumber, const juce::String& trackId)
{
    if (page != mainPage || ! juce::isPositiveAndBelow (trackIndex, project.tracks.size()))
        return;

    auto& track = project.tracks[(size_t) trackIndex];

    if (track.trackId.isEmpty())
        track.trackId = trackId;

    if (versionNumber > 0)
        track.versionCount = versionNumber;

    syncSelection();
    refreshTracks();
    sidePanel.comments.reload();
}

//==============================================================================
void AudioPluginAudioProcessorEditor::refreshAccount (bool showLoading)
{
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

    processor.controller.takeAccountAnswer (*answer);
}

// The verdict is the processor's; the window asks for it in the account scope like for everything else,
// and again when the scope changes.
void AudioPluginAudioProcessorEditor::checkForUpdate()
{
    applyUpdateInfo (processor.updateCheck.getInfo());

    const EditorPointer editor (this);
    processor.updateCheck.check (processor.accountScope.withinScope (std::function<void (const UpdateCheck::Info&)> (
        [editor] (const UpdateCheck::Info& info)
        {
            if (editor != nullptr)
                editor->applyUpdateInfo (info);
        })));
}

void AudioPluginAudioProcessorEditor::applyUpdateInfo (const UpdateCheck::Info& info)
{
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
    if (dawTransport->locate (seconds, 0.0) == DawTransport::sent)
        sidePanel.showStatus ("Sent " + label + " to your DAW");
    else
        sidePanel.showStatus ("MMC unavailable");
}
