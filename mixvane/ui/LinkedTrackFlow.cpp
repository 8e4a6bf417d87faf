#include "mixvane/ui/LinkedTrackFlow.h"

#include "mixvane/service/JsonObject.h"

#include <limits>

// Every answer comes back on the message thread, possibly after the window has closed: each callback
// holds a weak reference to the flow and drops the answer when the window is gone.

LinkedTrackFlow::LinkedTrackFlow (AudioPluginAudioProcessor& processorToUse, TrackCard& trackCardToUse,
                                  MixvanePanel& capturePanelToUse, CommentsPanel& commentsToUse,
                                  ProjectPickerView& projectPickerToUse, Pages pagesToShow)
    : processor (processorToUse)
    , trackCard (trackCardToUse)
    , capturePanel (capturePanelToUse)
    , comments (commentsToUse)
    , projectPicker (projectPickerToUse)
    , pages (std::move (pagesToShow))
{
}

void LinkedTrackFlow::forget()
{
    tracksRequests.invalidate();
    coverRequests.invalidate();
    project = {};
    trackIndex = 0;
    trackCard.setCover ({});
}

void LinkedTrackFlow::leaveCapturePanel (Cause cause)
{
    if (cause == Cause::user)
        capturePanel.setState (Model::MixvaneState::idle);
    else
        capturePanel.leaveKeepingCapture();
}

void LinkedTrackFlow::showLinkedTarget()
{
    const auto target = processor.getTarget();

    if (! (target.isLinked() && (target.trackId.isNotEmpty() || target.trackTitle.isNotEmpty())))
    {
        pages.showProjects();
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
    pages.showMain();

    trackCard.setCover ({});
    fetchCardCover (target.coverUrl);
    refreshTracks();
}

// The card shows the cover only while it still shows that project, for the account that asked.
void LinkedTrackFlow::fetchCardCover (const juce::String& address)
{
    const auto ticket = coverRequests.next();

    if (address.isEmpty())
        return;

    const juce::WeakReference<LinkedTrackFlow> flow (this);
    processor.accountScope.fetchImage (address,
                                       [flow, ticket, projectId = project.projectId] (const juce::Image& cover)
                                       {
                                           if (flow == nullptr || ! flow->coverRequests.isCurrent (ticket) ||
                                               flow->project.projectId != projectId)
                                               return;

                                           flow->trackCard.setCover (cover);
                                       });
}

TrackTarget LinkedTrackFlow::selectedTarget() const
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

void LinkedTrackFlow::selectTrack (const Model::Project& newProject, int index, const juce::Image& cover)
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
    pages.showMain();
}

void LinkedTrackFlow::removeLink (Cause cause)
{
    leaveCapturePanel (cause);
    tracksRequests.invalidate();
    coverRequests.invalidate();
    processor.setTarget (TrackTarget {});

    // No project is shown any more: picking one again, even the same, brings its cover back.
    project = {};
    trackIndex = 0;
    trackCard.setCover ({});

    pages.showProjects();
    projectPicker.reload();
}

void LinkedTrackFlow::syncSelection()
{
    trackCard.setProject (project, trackIndex);

    const auto selection = selectedTarget();
    comments.setTrack (selection.artistId, selection.projectId, selection.trackId);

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

void LinkedTrackFlow::selectNewTrack (const Model::Project& base, const juce::String& title, const juce::Image& cover)
{
    auto withNewTrack = base;
    withNewTrack.tracks.push_back ({ title, 0, {} });
    selectTrack (withNewTrack, static_cast<int> (withNewTrack.tracks.size()) - 1, cover);
}

//==============================================================================
void LinkedTrackFlow::refreshTracks()
{
    // The answer is for this project, asked for by this account; the user may leave both before it comes.
    const juce::WeakReference<LinkedTrackFlow> flow (this);
    processor.accountScope.call (
        "pluginListTracks", makeJsonObject ({ { "artistId", project.artistId }, { "projectId", project.projectId } }),
        [flow, ticket = tracksRequests.next(), artistId = project.artistId,
         projectId = project.projectId] (const VelmoraApi::Result& result)
        {
            if (flow == nullptr || ! flow->tracksRequests.isCurrent (ticket))
                return;

            const auto target = flow->processor.getTarget();

            if (flow->project.projectId != projectId || flow->project.artistId != artistId ||
                target.projectId != projectId || target.artistId != artistId)
                return;

            flow->onTracksResult (result);
        });
}

void LinkedTrackFlow::onTracksResult (const VelmoraApi::Result& result)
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

    // The ids asked about stay the link's: an answer about another project is a failed one.
    const auto answered = Model::Project::fromTracksAnswer (result.data, project);

    if (! answered.has_value())
        return;

    auto fresh = *answered;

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

void LinkedTrackFlow::onUploaded (int versionNumber, const juce::String& trackId)
{
    if (! juce::isPositiveAndBelow (trackIndex, project.tracks.size()))
        return;

    auto& track = project.tracks[(size_t) trackIndex];

    if (track.trackId.isEmpty())
        track.trackId = trackId;

    if (versionNumber > 0)
        track.versionCount = versionNumber;

    syncSelection();
    refreshTracks();
    comments.reload();
}
