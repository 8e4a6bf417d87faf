#pragma once

#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/ui/CommentsPanel.h"
#include "mixvane/ui/MixvanePanel.h"
#include "mixvane/ui/ModelProject.h"
#include "mixvane/ui/ProjectPickerView.h"
#include "mixvane/ui/RequestGeneration.h"
#include "mixvane/ui/TrackCard.h"

#include <functional>

/** The Mixvane window's project and linked track: the track chosen, named or removed by the user, kept in
    step with what the service shows of its project, and handed to the processor, the track card, the
    capture panel and the comments. Message thread only.
*/
class LinkedTrackFlow
{
public:
    /** Who ended the session or the link: only the user's own choice discards a capture in review. */
    enum class Cause
    {
        user,
        other
    };

    /** The window's pages this flow leads to. */
    struct Pages
    {
        std::function<void()> showProjects;
        std::function<void()> showMain;
    };

    LinkedTrackFlow (AudioPluginAudioProcessor& processor, TrackCard& trackCard, MixvanePanel& capturePanel,
                     CommentsPanel& comments, ProjectPickerView& projectPicker, Pages pages);

    const Model::Project& getProject() const noexcept { return project; }
    int getTrackIndex() const noexcept { return trackIndex; }

    /** The processor's linked track on the main page, or the project list when none is linked. */
    void showLinkedTarget();

    void selectTrack (const Model::Project& newProject, int index, const juce::Image& cover);

    /** A track named here exists only in the plug-in until its first upload creates it. */
    void selectNewTrack (const Model::Project& base, const juce::String& title, const juce::Image& cover);
    void selectNewTrackInProject (const juce::String& title) { selectNewTrack (project, title, {}); }

    void removeLink (Cause cause);

    /** A rejected session or a track the service no longer shows is not the user's choice: the take in
        review stays and is shown again once they are signed in and linked.
    */
    void leaveCapturePanel (Cause cause);

    /** The upload's version and the track it created reach the shown track. */
    void onUploaded (int versionNumber, const juce::String& trackId);

    /** Another account's project and answers are forgotten. */
    void forget();

private:
    void fetchCardCover (const juce::String& address);
    void refreshTracks();
    void onTracksResult (const VelmoraApi::Result& result);
    void syncSelection();

    /** The linked track that the current selection names. */
    TrackTarget selectedTarget() const;

    AudioPluginAudioProcessor& processor;
    TrackCard& trackCard;
    MixvanePanel& capturePanel;
    CommentsPanel& comments;
    ProjectPickerView& projectPicker;
    Pages pages;

    Model::Project project;
    int trackIndex = 0;

    // A tracks answer or a cover belongs to the project shown when it was asked for; which account it
    // belongs to is the account scope's business.
    RequestGeneration tracksRequests, coverRequests;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LinkedTrackFlow)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkedTrackFlow)
};
