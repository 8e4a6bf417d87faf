#pragma once

#include "mixvane/core/MixvaneController.h"
#include "mixvane/core/PreviewPlayer.h"
#include "mixvane/service/TrackTarget.h"
#include "mixvane/service/Uploader.h"
#include "mixvane/stems/StemZipEstimate.h"
#include "mixvane/ui/ArmButton.h"
#include "mixvane/ui/CapturePanelModel.h"
#include "mixvane/ui/MixvaneState.h"
#include "mixvane/ui/ResultView.h"
#include "mixvane/ui/ReviewView.h"
#include "mixvane/ui/StemsSaveThread.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/link/LanecastLinkMixSide.h"
#include "shared/ui/LevelMeter.h"
#include "shared/ui/SwitchButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

/** The capture panel of the main page: the user arms a capture, watches it record, reviews the bounce,
    follows its upload and reads the outcome. It owns no core object; its state is a view of what the
    engine and the uploader do, so a capture or an upload that the controller started shows here too.
    It hands the next version, the order index and the collaborator flag to the automatic-send controller.
    Its poll timer is public, like the controller's, so that a test can hold the polls across a gap.
*/
class MixvanePanel final : public juce::Component, public juce::Timer
{
public:
    MixvanePanel (CaptureEngine& engine, PreviewPlayer& previewPlayer, Uploader& uploader, LanecastLink::MixSide& link,
                  std::atomic<bool>& autoSend, MixvaneController& controller, StemsSaveThreads& saveThreads);

    /** Stops the preview, so the output is the input again, and cancels a stems save that still runs. */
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

    /** Keeps the linked track and hands it, with forApproval, to the automatic-send controller. */
    void setTarget (const TrackTarget& newTarget, int newNextVersion, int newOrderIndex);

    /** The arm button's click: arm, cancel the arming, or stop the recording. */
    void toggleArm();

    /** The user is a collaborator of the project; written by the editor before each setTarget. */
    bool forApproval = false;

    Model::MixvaneState getState() const noexcept { return state; }

    /** The take the panel shows, and the upload run for its outcome; 0 when none. */
    juce::int64 getShownTake() const noexcept { return model.getTake(); }
    int getShownRun() const noexcept { return model.getRun(); }
    const TrackTarget& getTarget() const noexcept { return target; }
    int getNextVersion() const noexcept { return nextVersion; }
    int getOrderIndex() const noexcept { return orderIndex; }

    /** "a new version", "the next version" or "v" + the next version number. */
    juce::String versionLabel() const;

    /** "Your version" while it waits for approval, else "v" + the uploaded version's number. */
    juce::String uploadedVersionLabel() const;

    //==============================================================================
    // Review actions (the review card's callbacks).
    void playPreview (bool play);
    void sendFromReview (const juce::String& badge, const juce::String& notes);
    void discardFromReview();
    void chooseStemsFolder();
    void startStemsSave (const juce::File& folder);

    /** Writes the stems into a folder; saveStemFilesToFolder unless a test puts its own in. */
    StemsSaveThread::SaveFunction saveStems;

    /** Shows the saved stems' folder in the system's file browser; tests put their own in. */
    std::function<void (const juce::File&)> revealFolder;

    bool isSavingStems() const noexcept { return saving; }

    /** The poll, as the timer runs it. */
    void poll() { timerCallback(); }

    //==============================================================================
    // What the panel shows, for tests and snapshots.
    ArmButton& getArmButton() noexcept { return armButton; }
    juce::String getTitle() const { return titleLabel.getText(); }
    juce::String getHint() const { return hintLabel.getText(); }
    SwitchButton& getAutoSendSwitch() noexcept { return autoSendSwitch; }
    LevelMeter& getMeter() noexcept { return meter; }
    ReviewView& getReviewView() noexcept { return reviewView; }
    ResultView& getResultView() noexcept { return resultView; }
    int getPollInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** How long a stems save's outcome stays in the review's hint line. */
    static constexpr juce::uint32 saveResultMs = 6000;

    /** How long a reason why the controller held a capture back replaces the hints. */
    static constexpr juce::uint32 blockedReasonMs = 60000;

private:
    void timerCallback() override;
    void pollArmedOrRecording();
    void pollIdleOrOutcome();
    void pollUploading();
    void reportFinalizedUpload();
    bool followCaptureElsewhere();
    void rememberShownTake (Model::MixvaneState newState);
    bool followShownTake();
    bool showNewCaptureFailure();

    void enterState (Model::MixvaneState newState, Model::MixvaneState oldState);
    void cleanUpForIdle (Model::MixvaneState oldState);
    void showRecordingTexts();
    void updateIdleTexts();
    void updateUploadTexts();
    void showDoneTexts();
    void showFailedTexts();
    void onPrimary();
    void onSecondary();
    void onAutoSendClicked();
    void showTexts (const juce::String& title, const juce::String& hint);

    // Review
    void enterReview();
    void showReviewVersion();
    void pollReview();
    void pollReviewState();
    juce::String stemsLine (const juce::StringArray& names);
    void onStemsSaved (const StemZipResult& result);

    CaptureEngine& engine;
    PreviewPlayer& previewPlayer;
    Uploader& uploader;
    LanecastLink::MixSide& link;
    std::atomic<bool>& autoSend;
    MixvaneController& controller;
    StemsSaveThreads& saveThreads;

    SwitchButton autoSendSwitch;
    juce::Label autoSendLabel;
    bool previewPlaying = false;
    CapturePanelModel model;
    int lastUploaderState = Uploader::idle;
    juce::String stemsKey;
    StemZipEstimate stemsEstimate;
    std::unique_ptr<juce::FileChooser> chooser;
    bool saving = false;
    std::shared_ptr<std::atomic<double>> saveProgress = std::make_shared<std::atomic<double>> (0.0);
    std::shared_ptr<std::atomic<bool>> saveCancel = std::make_shared<std::atomic<bool>> (false);
    juce::String saveResultText;
    juce::uint32 saveResultUntil = 0;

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

    // A failed capture's texts stay in the idle state until the user acts or a new capture starts.
    bool keepFailureTexts = false;
    int seenCaptureFailures = 0;

    // The bounce the review shows, and the controller's trim count its figures were read at.
    juce::File reviewedBounce;
    int reviewedTrims = 0;

    // A capture the editor leaves for a reason not the user's stays for the review shown next.
    bool leavingForEditor = false;

    // Last, so that it goes first: the save is cancelled before anything it reports to goes.
    std::unique_ptr<StemsSaveThread> saveThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixvanePanel)
};
