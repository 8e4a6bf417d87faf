#pragma once

#include "mixvane/core/MixvaneController.h"
#include "mixvane/core/PreviewPlayer.h"
#include "mixvane/service/TrackTarget.h"
#include "mixvane/service/Uploader.h"
#include "mixvane/ui/ArmButton.h"
#include "mixvane/ui/CapturePanelModel.h"
#include "mixvane/ui/CaptureReview.h"
#include "mixvane/ui/MixvaneState.h"
#include "mixvane/ui/ResultView.h"
#include "mixvane/ui/ReviewView.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/ui/LevelMeter.h"
#include "shared/ui/SwitchButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** The capture panel of the main page: the user arms a capture, watches it record, reviews the bounce,
    follows its upload and reads the outcome. It draws one take of the controller's and asks the controller
    for every change, naming that take; where it goes next is its model's decision over the controller's
    snapshot of the takes, so a capture or an upload that the controller started shows here too.
    Its poll timer is public, like the controller's, so that a test can hold the polls across a gap.
*/
class MixvanePanel final : public juce::Component, public juce::Timer
{
public:
    MixvanePanel (CaptureEngine& engine, PreviewPlayer& previewPlayer, Uploader& uploader, std::atomic<bool>& autoSend,
                  MixvaneController& controller, StemsSaveThreads& saveThreads);

    ~MixvanePanel() override;

    /** Called at the end of every setState with the new state. */
    std::function<void (Model::MixvaneState)> onStateChanged;

    /** Called once for each upload whose version arrived while the panel watched it. */
    std::function<void (int versionNumber, const juce::String& trackId)> onUploaded;

    void setState (Model::MixvaneState newState);

    /** The idle state for a reason that is not the user's (the session ended, the track is gone): a
        finished capture stays for review and an upload goes on; the panel shows them again by its poll.
    */
    void leaveKeepingCapture();

    /** Keeps the linked track and hands its figures, with forApproval, to the automatic-send controller. */
    void setTarget (const TrackTarget& newTarget, int newNextVersion, int newOrderIndex);

    /** The arm button's click: arm, cancel the arming, or stop the recording. */
    void toggleArm();

    /** The user is a collaborator of the project; written by the editor before each setTarget. */
    bool forApproval = false;

    Model::MixvaneState getState() const noexcept { return state; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend class MixvanePanelProbe;

    void timerCallback() override;
    void updateMeter();
    void reportFinalizedUpload();
    void showCaptureFailure (const MixvaneTakeSnapshot& now);
    void rememberShownTake (Model::MixvaneState newState);

    void showChildrenFor (Model::MixvaneState newState);
    void enterState (Model::MixvaneState newState, Model::MixvaneState oldState);
    void cleanUpForIdle (Model::MixvaneState oldState);
    void beginReview();
    void showReviewVersion();
    void showRecordingTexts();
    void updateIdleTexts();
    void updateUploadTexts();
    void showOutcome (Model::MixvaneState outcome);
    void onPrimary();
    void onSecondary();
    void onAutoSendClicked();
    void showTexts (const juce::String& title, const juce::String& hint);

    /** "a new version", "the next version" or "v" + the next version number. */
    juce::String versionLabel() const;

    CaptureEngine& engine;
    PreviewPlayer& previewPlayer;
    Uploader& uploader;
    std::atomic<bool>& autoSend;
    MixvaneController& controller;

    SwitchButton autoSendSwitch;
    juce::Label autoSendLabel;
    CapturePanelModel model;
    int lastUploaderState = Uploader::idle;

    /** Why the user's last command was refused, said beside the upload it left showing. */
    juce::String uploadNotice;

    Model::MixvaneState state = Model::MixvaneState::idle;
    TrackTarget target;
    int nextVersion = 1;
    int orderIndex = 0;

    ArmButton armButton;
    juce::Label titleLabel, hintLabel;
    LevelMeter meter;
    ReviewView reviewView;
    ResultView resultView;
    float meterLevels[2] = { 0.0f, 0.0f };
    juce::Rectangle<float> recordingDot;

    // A capture the editor leaves for a reason not the user's stays for the review shown next.
    bool leavingForEditor = false;

    // Last, so that it goes first: its save is cancelled before the card it reports to goes.
    CaptureReview review;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixvanePanel)
};
