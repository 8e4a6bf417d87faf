#include "mixvane/ui/MixvanePanel.h"

#include "mixvane/core/VersionLabel.h"
#include "mixvane/stems/StemFolderSave.h"
#include "mixvane/ui/CaptureTexts.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

#include <juce_audio_processors/juce_audio_processors.h>

using CaptureTexts::formatCount;
using CaptureTexts::formatDuration;
using State = Model::MixvaneState;

namespace
{
    constexpr int idlePollMs = 500;
    constexpr int armedPollMs = 33;
    constexpr int uploadingPollMs = 66;
    constexpr float meterFall = 0.85f;

    juce::String idleHintForHost()
    {
        const juce::PluginHostType host;

        if (host.isAbletonLive())
            return "Export as usual. If an export from Live isn't sent, press Arm before exporting.";

        if (host.isLogic() || host.isProTools() || host.isBitwigStudio() || host.isReaper() || host.isCubase() ||
            host.isCubaseBridged() || host.isNuendo() || host.isStudioOne() ||
            juce::PluginHostType::getHostPath().containsIgnoreCase ("LUNA"))
            return "Export as usual from your DAW. Stems included.";

        return "Export as usual from your DAW, stems included. Do one test export to check your DAW is supported.";
    }

    // A tentative capture is export detection still measuring; until it decides, nothing records.
    int effectiveEngineState (const CaptureEngine& engine)
    {
        const auto loaded = engine.state.load();
        return loaded == CaptureEngine::capturing && engine.tentative.load() ? (int) CaptureEngine::idle : loaded;
    }

    bool isUploaderStepWithoutButtons (int uploaderState)
    {
        return uploaderState == Uploader::finalizing || uploaderState == Uploader::attachingStems;
    }
} // namespace

MixvanePanel::MixvanePanel (CaptureEngine& engineToUse, PreviewPlayer& previewPlayerToUse, Uploader& uploaderToUse,
                            LanecastLink::MixSide& linkToUse, std::atomic<bool>& autoSendToUse,
                            MixvaneController& controllerToUse, StemsSaveThreads& saveThreadsToUse)
    : saveStems (&saveStemFilesToFolder)
    , revealFolder ([] (const juce::File& folder) { folder.revealToUser(); })
    , engine (engineToUse)
    , previewPlayer (previewPlayerToUse)
    , uploader (uploaderToUse)
    , link (linkToUse)
    , autoSend (autoSendToUse)
    , controller (controllerToUse)
    , saveThreads (saveThreadsToUse)
{
    autoSendLabel.setText ("Send every export automatically", juce::dontSendNotification);
    styleLabel (autoSendLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centredRight);
    addAndMakeVisible (autoSendLabel);

    autoSendSwitch.setToggleState (autoSend.load(), juce::dontSendNotification);
    autoSendSwitch.setTooltip ("Every export from your DAW goes to Velmora by itself, with its stems");
    autoSendSwitch.onClick = [this] { onAutoSendClicked(); };
    addAndMakeVisible (autoSendSwitch);

    armButton.onClick = [this] { toggleArm(); };
    addAndMakeVisible (armButton);

    styleLabel (titleLabel, TextStyle::heading, Palette::text, juce::Justification::centred);
    styleLabel (hintLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centredTop);
    hintLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (hintLabel);
    addChildComponent (meter);
    addChildComponent (reviewView);
    addChildComponent (resultView);

    reviewView.onPreview = [this] (bool play) { playPreview (play); };
    reviewView.onDiscard = [this] { discardFromReview(); };
    reviewView.onSaveStemFiles = [this] { chooseStemsFolder(); };
    reviewView.onSend = [this] (const juce::String& badge, const juce::String& notes)
    { sendFromReview (badge, notes); };
    resultView.onPrimary = [this] { onPrimary(); };
    resultView.onSecondary = [this] { onSecondary(); };

    // A version that arrived before this panel existed was reported to the editor that watched it; a
    // capture that could not be recorded since the last one is still news.
    controller.syncTakes();
    model.reportedVersions = controller.getArrivedSerial();
    seenCaptureFailures = controller.captureFailureCount - (controller.captureFailure.isNotEmpty() ? 1 : 0);

    const auto uploaderState = uploader.getState();
    const auto engineState = effectiveEngineState (engine);
    auto starting = State::idle;

    if (uploaderState == Uploader::done)
        starting = State::done;
    else if (uploaderState == Uploader::failed)
        starting = State::failed;
    else if (uploader.isBusy())
        starting = State::uploading;
    else if (engineState == CaptureEngine::armed)
        starting = State::armed;
    else if (engineState == CaptureEngine::capturing || engineState == CaptureEngine::stopping)
        starting = State::recording;
    else if (engineState == CaptureEngine::finished)
        starting = State::review;

    setState (starting);
}

MixvanePanel::~MixvanePanel()
{
    stopTimer();

    // Nobody is left to pause it: the output is the DAW's input again at once.
    previewPlayer.unload();
    saveThread.reset();
}

//==============================================================================
void MixvanePanel::setState (State newState)
{
    const auto oldState = state;
    keepFailureTexts = false;

    if (newState != State::review)
    {
        previewPlayer.unload();
        previewPlaying = false;

        if (saving)
        {
            // The save stops at its next block and takes back what it wrote; waiting for it here means
            // the take is never discarded underneath a save that still reads it.
            saveCancel->store (true);
            saveThread.reset();
            saving = false;
            reviewView.setSaveProgress (0.0, false);
        }
    }

    state = newState;

    // Leaving for idle still names the take that was shown, so its clean-up acts on that take alone.
    if (newState != State::idle)
        rememberShownTake (newState);

    const auto armArea = newState == State::idle || newState == State::armed || newState == State::recording;

    for (auto* child : { (juce::Component*) &armButton, (juce::Component*) &titleLabel, (juce::Component*) &hintLabel })
        child->setVisible (armArea);

    autoSendSwitch.setVisible (armArea && ! forApproval);
    autoSendLabel.setVisible (armArea && ! forApproval);
    meter.setVisible (newState == State::recording);
    reviewView.setVisible (newState == State::review);
    resultView.setVisible (newState == State::uploading || newState == State::done || newState == State::failed);

    titleLabel.setJustificationType (newState == State::recording ? juce::Justification::centredLeft
                                                                  : juce::Justification::centred);
    hintLabel.setJustificationType (newState == State::recording ? juce::Justification::topLeft
                                                                 : juce::Justification::centredTop);

    stopTimer();
    enterState (newState, oldState);

    if (newState == State::idle)
        rememberShownTake (newState);

    resized();
    repaint();

    if (onStateChanged != nullptr)
        onStateChanged (state);
}

void MixvanePanel::enterState (State newState, State oldState)
{
    switch (newState)
    {
        case State::idle:
            if (oldState != State::idle && oldState != State::done)
                cleanUpForIdle (oldState);

            armButton.setArmState (ArmButton::idle, "Arm");
            updateIdleTexts();
            startTimer (idlePollMs);
            break;

        case State::armed:
            armButton.setArmState (ArmButton::armed, "Armed");
            showTexts ("Armed, waiting for your bounce",
                       "Start playback or an offline bounce in your DAW.\nPress Armed again to cancel.");
            startTimer (armedPollMs);
            break;

        case State::recording:
            armButton.setArmState (ArmButton::recording, "Stop");
            meterLevels[0] = meterLevels[1] = 0.0f;
            showRecordingTexts();
            startTimer (armedPollMs);
            break;

        case State::review:
            enterReview();
            break;

        case State::uploading:
            lastUploaderState = Uploader::idle;
            updateUploadTexts();
            startTimer (uploadingPollMs);
            break;

        case State::done:
            showDoneTexts();
            startTimer (idlePollMs);
            break;

        case State::failed:
            showFailedTexts();

            // Polled like the done state, so that a retry the controller starts shows here.
            startTimer (idlePollMs);
            break;
    }
}

void MixvanePanel::leaveKeepingCapture()
{
    const juce::ScopedValueSetter<bool> leaving (leavingForEditor, true);
    setState (State::idle);
}

void MixvanePanel::cleanUpForIdle (State oldState)
{
    const auto shown = model.getTake();

    if (oldState == State::uploading && uploader.isBusy() && ! uploader.getRequest().automatic && ! leavingForEditor)
        controller.cancelUpload (shown, model.getRun());

    const auto engineState = engine.state.load();

    if (oldState == State::armed || oldState == State::recording)
    {
        if (engineState == CaptureEngine::armed)
            controller.disarmTake (shown);
        else if (engineState == CaptureEngine::capturing && ! engine.tentative.load() &&
                 ! engine.startedByExport.load())
            controller.stopTake (shown, true);
    }
    else if (oldState == State::review && ! leavingForEditor)
    {
        // Only a take still in review goes with it; one the controller took to send has moved on.
        if (const auto phase = controller.getTake (shown).phase;
            phase == MixvaneTake::review || phase == MixvaneTake::waitingForStems)
            controller.discardTake (shown);
    }
}

// The take the new state shows: the engine's for arming, recording and review, the upload's for the rest.
void MixvanePanel::rememberShownTake (State newState)
{
    if (newState == State::idle)
        model.show (newState, {});
    else if (newState == State::armed || newState == State::recording || newState == State::review)
        model.show (newState, controller.getTake (controller.getEngineTakeId()));
    else
        model.show (newState, controller.getTake (controller.getUploadTakeId()));
}

// The take shown moved on between two polls (a retry went through, the upload failed or finished): the
// panel shows where it is now.
bool MixvanePanel::followShownTake()
{
    const auto snapshot = controller.getTake (model.getTake());

    if (! model.isStale (snapshot))
        return false;

    const auto wanted = CapturePanelModel::stateFor (snapshot.phase, false);

    if (snapshot.id == model.getTake() && snapshot.run == model.getRun() &&
        (wanted == State::uploading || wanted == State::failed || wanted == State::done))
    {
        setState (wanted);
        return true;
    }

    return false;
}

void MixvanePanel::setTarget (const TrackTarget& newTarget, int newNextVersion, int newOrderIndex)
{
    target = newTarget;
    nextVersion = newNextVersion;
    orderIndex = newOrderIndex;

    // The track itself reaches the controller through the processor's target; the figures that only
    // the editor knows come from here.
    controller.setTrackFigures (nextVersion, orderIndex, forApproval);

    // A refreshed track list is no user action: a failed capture's texts stay.
    if (state == State::idle && ! keepFailureTexts)
        setState (State::idle);

    // An editor opened on a finished capture learns the track's version count after the review began.
    if (state == State::review)
        showReviewVersion();
}

//==============================================================================
void MixvanePanel::timerCallback()
{
    switch (state)
    {
        case State::armed:
        case State::recording:
            pollArmedOrRecording();
            break;
        case State::idle:
        case State::done:
        case State::failed:
            pollIdleOrOutcome();
            break;
        case State::review:
            pollReviewState();
            break;
        case State::uploading:
            pollUploading();
            break;
    }
}

void MixvanePanel::pollArmedOrRecording()
{
    const auto engineState = effectiveEngineState (engine);

    const float peaks[] = { engine.takeInputPeak (0), engine.takeInputPeak (1) };

    for (int channel = 0; channel < 2; ++channel)
    {
        meterLevels[channel] = juce::jmax (meterLevels[channel] * meterFall, peaks[channel]);
        meter.levels[channel] = meterLevels[channel];
    }

    meter.repaint();

    if (engineState == CaptureEngine::failed)
        controller.releaseFailedCapture();

    // The controller may have released a failed capture, sent the capture, or given it up, between two polls.
    if (showNewCaptureFailure())
        return;

    if (uploader.isBusy())
    {
        setState (State::uploading);
        return;
    }

    if (engineState == CaptureEngine::idle)
    {
        setState (State::idle);
        return;
    }

    if (engineState == CaptureEngine::finished)
    {
        // Also a capture that began and ended between two polls while armed.
        setState (State::review);
        return;
    }

    if (state == State::armed)
    {
        if (engineState == CaptureEngine::capturing || engineState == CaptureEngine::stopping)
            setState (State::recording);

        return;
    }

    showRecordingTexts();
}

void MixvanePanel::pollIdleOrOutcome()
{
    reportFinalizedUpload();

    if (state == State::idle)
    {
        // An export that could not be recorded while nobody watched the panel.
        if (engine.state.load() == CaptureEngine::failed)
            controller.releaseFailedCapture();

        if (showNewCaptureFailure())
            return;
    }

    if ((state == State::failed || state == State::done) && followShownTake())
        return;

    const auto engineState = engine.state.load();

    if (uploader.isBusy())
    {
        setState (State::uploading);
    }
    else if (state == State::done && uploader.getState() == Uploader::done && uploader.getRunNumber() != model.getRun())
    {
        // The next upload finished between two polls: its outcome replaces the one shown.
        setState (State::done);
    }
    else if (engineState == CaptureEngine::capturing && ! engine.tentative.load())
    {
        setState (State::recording);
    }
    else if (engineState == CaptureEngine::finished && state == State::idle)
    {
        setState (State::review);
    }
    else if (state == State::idle)
    {
        updateIdleTexts();
    }
}

// Each upload's version once, also when the controller started the next one before a poll saw this one end.
void MixvanePanel::reportFinalizedUpload()
{
    controller.syncTakes();

    for (const auto& version : controller.getArrivedSince (model.reportedVersions))
    {
        model.reportedVersions = version.serial;

        if (onUploaded != nullptr)
            onUploaded (version.version, version.trackId);
    }
}

bool MixvanePanel::showNewCaptureFailure()
{
    if (controller.captureFailureCount == seenCaptureFailures)
        return false;

    seenCaptureFailures = controller.captureFailureCount;

    if (state != State::idle)
        setState (State::idle);

    showTexts ("The bounce couldn't be saved", controller.captureFailure);
    keepFailureTexts = true;
    return true;
}

void MixvanePanel::pollUploading()
{
    reportFinalizedUpload();

    const auto uploaderState = uploader.getState();

    if (uploaderState == Uploader::done)
        setState (State::done);
    else if (uploaderState == Uploader::failed)
        setState (State::failed);
    else if (uploaderState == Uploader::idle)
        setState (uploader.isFinalized() ? State::done : State::idle);
    else
        updateUploadTexts();
}

//==============================================================================
void MixvanePanel::toggleArm()
{
    if (state == State::idle)
    {
        // A finished capture waits for its review, or an upload the controller started waits to be
        // shown: the controller refuses, and the panel shows what there is.
        if (! controller.armTake (model.getTake()).applied)
        {
            pollIdleOrOutcome();
            return;
        }

        keepFailureTexts = false;
        setState (State::armed);
    }
    else if (state == State::armed)
    {
        // Refused when the export began meanwhile: the poll shows it recording.
        if (controller.disarmTake (model.getTake()).applied)
            setState (State::idle);
        else
            poll();
    }
    else if (state == State::recording)
    {
        // The poll moves to review once the engine reports the finished capture.
        controller.stopTake (model.getTake(), false);
    }
}

void MixvanePanel::onAutoSendClicked()
{
    autoSend.store (autoSendSwitch.getToggleState());

    if (state == State::idle)
        setState (State::idle);
}

void MixvanePanel::onPrimary()
{
    if (state == State::failed)
    {
        if (controller.retryTake (model.getTake(), model.getRun()).applied)
            setState (State::uploading);
        else
            poll();
    }
    else if (state == State::done)
    {
        // Puts away this take's outcome only; an upload the controller started since runs on.
        controller.finishTake (model.getTake(), model.getRun());
        setState (State::idle);
    }
}

void MixvanePanel::onSecondary()
{
    if (isUploaderStepWithoutButtons (uploader.getState()))
        return;

    const auto shown = controller.getTake (model.getTake());

    if (shown.finalized)
    {
        // "Skip stems": the version is in; its stems stay behind.
        if (controller.skipStems (shown.id, model.getRun()).applied)
            setState (State::done);
        else
            poll();
    }
    else if (state == State::uploading)
    {
        if (! controller.cancelUpload (shown.id, model.getRun()).applied)
            poll();
        else if (controller.getTake (shown.id).phase == MixvaneTake::review)
            setState (State::review);
        else
            setState (State::idle);
    }
    else if (state == State::failed)
    {
        previewPlayer.unload();

        if (controller.discardTake (shown.id).applied)
            setState (State::idle);
        else
            poll();
    }
}

//==============================================================================
juce::String MixvanePanel::versionLabel() const
{
    return VersionLabel::forNext (nextVersion, forApproval);
}

juce::String MixvanePanel::uploadedVersionLabel() const
{
    return uploader.isPending() ? juce::String ("Your version") : VersionLabel::forNumber (uploader.getVersionNumber());
}

void MixvanePanel::showTexts (const juce::String& title, const juce::String& hint)
{
    titleLabel.setText (title, juce::dontSendNotification);
    hintLabel.setText (hint, juce::dontSendNotification);
}

void MixvanePanel::showRecordingTexts()
{
    const auto rate = engine.getSampleRate();
    const auto seconds = rate > 0.0 ? (double) engine.samplesPushed.load() / rate : 0.0;
    showTexts ("Recording  " + formatDuration (seconds),
               engine.captureOffline.load() ? "Offline bounce" : "Real-time bounce");
}

void MixvanePanel::updateIdleTexts()
{
    if (keepFailureTexts)
        return;

    auto title = "Tap to bounce " + versionLabel();
    juce::String hint = "Put Velmora Mixvane last on your master or print track, press Arm, then bounce as usual.";

    if (autoSend.load() && forApproval)
    {
        hint = "Automatic sending is for artist members. Your bounces wait in Review.";
    }
    else if (autoSend.load())
    {
        if (engine.isAutoArmed())
            title = "Ready: your next export goes to Velmora";

        hint = idleHintForHost();
    }

    if (controller.getRecentBlockedReason (blockedReasonMs) != blockedNone)
        hint = controller.blockedReasonText();

    showTexts (title, hint);
}

void MixvanePanel::updateUploadTexts()
{
    const auto uploaderState = (int) uploader.getState();
    const auto progress = uploaderState == Uploader::presigningAudio     ? 0.0
                          : isUploaderStepWithoutButtons (uploaderState) ? 1.0
                                                                         : uploader.getProgress();

    if (uploaderState != lastUploaderState)
    {
        lastUploaderState = uploaderState;
        const auto& request = uploader.getRequest();
        const auto stemCount = request.stems.has_value() ? (int) request.stems->stems.size() : 0;
        juce::String title, message;

        if (uploader.isFinalized())
        {
            title = uploader.isPending() ? juce::String ("Sending the stems for approval")
                                         : "Sending the stems of " + uploadedVersionLabel();
            message = (uploader.isPending() ? juce::String ("Your version is waiting for approval. ")
                                            : uploadedVersionLabel() + " is in Velmora. ") +
                      (uploaderState == Uploader::buildingStemZip ? "Preparing " : "Uploading ") +
                      formatCount (stemCount, "stem") + ", lined up with the bounce.";
        }
        else
        {
            title = "Sending " + request.versionLabel + " to " + request.target.trackTitle;
            message = stemCount >= 1 ? "Then its " + formatCount (stemCount, "stem") +
                                           ". You can close this window, the upload continues."
                                     : juce::String ("You can close this window, the upload continues.");
        }

        resultView.setState (ResultView::working, title, message);

        if (isUploaderStepWithoutButtons (uploaderState))
            resultView.setButtons ({}, {}, {});
        else
            resultView.setButtons ({}, uploader.isFinalized() ? "Skip stems" : "Cancel", {});
    }

    resultView.setProgress (progress);
}

void MixvanePanel::showDoneTexts()
{
    const auto& request = uploader.getRequest();
    const auto version = uploader.getVersionNumber();
    const auto label = version >= 1 ? VersionLabel::forNumber (version) : juce::String();

    // The track the upload went to; the panel's own may arrive only after an editor opened on the result.
    const auto& uploadedTo = request.target.trackTitle.isNotEmpty() ? request.target : target;

    auto title = label.isEmpty() ? juce::String ("Uploaded") : "Uploaded as " + label;
    auto message = uploadedTo.trackTitle + " is up to date in Velmora.";
    juce::String second = "\nYour team has been notified.";

    if (uploader.isPending())
    {
        title = "Sent for approval";
        message = "A member of " + uploadedTo.artistName + " will review it in Velmora.";
        second = "\nYou'll be notified when it's approved.";
    }

    if (uploader.isAttached())
        title << " with " << formatCount (uploader.getStemCount(), "stem");
    else if (request.stemLimitExceeded)
        message << " Its stems were too big to send.";
    else if (request.stems.has_value())
        message << " Without its stems.";

    resultView.setState (ResultView::done, title, message + second);
    resultView.setButtons ("Done", {}, {});
}

void MixvanePanel::showFailedTexts()
{
    if (uploader.isFinalized())
    {
        const auto arrived = uploader.isPending() ? juce::String ("Your version is waiting for approval")
                                                  : uploadedVersionLabel() + " is in Velmora";
        resultView.setState (ResultView::error, "The stems weren't sent",
                             uploader.getError() + "\n" + arrived +
                                 ". Its stems are kept on this computer and will be sent when you retry.");
        resultView.setButtons ("Try again", "Skip stems", {});
    }
    else
    {
        resultView.setState (ResultView::error, "Upload failed",
                             uploader.getError() +
                                 "\nThe bounce is kept on this computer and will be sent when you retry.");
        resultView.setButtons ("Try again", "Discard", {});
    }
}

//==============================================================================
void MixvanePanel::paint (juce::Graphics& g)
{
    if (state == State::recording)
    {
        g.setColour (Palette::red);
        g.fillEllipse (recordingDot);
    }
}

void MixvanePanel::resized()
{
    reviewView.setBounds (getLocalBounds());
    resultView.setBounds (getLocalBounds());

    const auto column = juce::jmin (getWidth(), 460);
    const auto left = (getWidth() - column) / 2;

    // In the smallest window the stack is taller than the panel: the arm button gives up the difference,
    // so the switch below stays whole.
    const auto shrink = juce::jlimit (0, 148 - 96, 240 - getHeight());
    const auto armSize = 148 - shrink;
    const auto top = (getHeight() - (240 - shrink)) / 2 - shrink;
    const auto switchLeft = left + (column - 284) / 2;

    armButton.setBounds (left + (column - armSize) / 2, top + shrink, armSize, armSize);
    autoSendLabel.setBounds (switchLeft, top + 214, 230, 26);
    autoSendSwitch.setBounds (switchLeft + 238, top + 214, 46, 26);

    if (state == State::recording)
    {
        const auto textWidth =
            (int) std::ceil (fontForStyle (TextStyle::heading).getStringWidthFloat ("Recording  88:88.8"));
        const auto width = juce::jmin (textWidth + 18, column);
        const auto x0 = left + (column - width) / 2;
        const auto inner = juce::jmax (0, width - 16);

        recordingDot = juce::Rectangle<float> ((float) x0, (float) top + 154.0f, 8.0f, 8.0f);
        titleLabel.setBounds (x0 + 16, top + 148, inner, 20);
        hintLabel.setBounds (x0 + 16, top + 170, inner, 34);
        meter.setBounds (x0 + 16, top + 190, inner, 12);
    }
    else
    {
        titleLabel.setBounds (left, top + 148, column, 20);
        hintLabel.setBounds (left, top + 170, column, 34);
        meter.setBounds (left + (column - 240) / 2, top + 191, 240, 12);
    }
}
