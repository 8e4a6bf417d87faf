/*
 * Shows one capture panel through its states: arming, recording with a level meter, reviewing the
 * finished take, uploading and the outcome. The controller holds the takes, and the panel keeps in
 * model the take and run it shows. A timer polls controller snapshots; model.next picks any new
 * state, otherwise the current page's texts are refreshed. Every change goes through setState,
 * which ends review, remembers the shown take, swaps the visible children, runs the entry step and
 * restarts the timer. Button handlers ask the controller first and change state only when it
 * reports the step applied, otherwise they run the timer's poll at once.
 */
#include "mixvane/ui/MixvanePanel.h"

#include "mixvane/core/VersionLabel.h"
#include "mixvane/ui/CapturePanelLayout.h"
#include "mixvane/ui/CapturePanelTexts.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

using State = Model::MixvaneState;
using CleanUp = CapturePanelModel::CleanUp;

namespace
{
    // Per-tick decay of the meter: a level held against silence falls to 0.85 of itself each tick,
    // so 1.0 becomes 0.85 and then about 0.72.
    constexpr float meterFall = 0.85f;
} // namespace

MixvanePanel::MixvanePanel (CaptureEngine& engineToUse, PreviewPlayer& previewPlayerToUse, Uploader& uploaderToUse,
                            std::atomic<bool>& autoSendToUse, MixvaneController& controllerToUse,
                            StemsSaveThreads& saveThreadsToUse)
    : engine (engineToUse)
    , previewPlayer (previewPlayerToUse)
    , uploader (uploaderToUse)
    , autoSend (autoSendToUse)
    , controller (controllerToUse)
    , review (reviewView, previewPlayerToUse, controllerToUse, saveThreadsToUse)
{
    autoSendLabel.setText ("Send every export automatically", juce::dontSendNotification);
    styleLabel (autoSendLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centredRight);
    addAndMakeVisible (autoSendLabel);

    // The switch reflects the shared flag at creation; clicks write it back through
    // onAutoSendClicked.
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
    // Added hidden; showChildrenFor makes them visible in their states.
    addChildComponent (meter);
    addChildComponent (reviewView);
    addChildComponent (resultView);

    // Review moves the panel through setState, so its changes take the same path as the timer's.
    review.onShowState = [this] (State newState) { setState (newState); };
    review.afterRefusal = [this] (const juce::File& reviewed)
    { return CapturePanelModel::afterRefusal (controller.getSnapshot (model.getTake()), reviewed); };
    review.onRefusalShown = [this] (const juce::String& why)
    {
        // Refusal notices are shown only on the upload page.
        if (state != State::uploading)
            return;

        // setState clears the notice, so it lasts only as long as this upload page.
        uploadNotice = why;
        lastUploaderState = -1; // the texts are built again, with the notice
        updateUploadTexts();
    };
    resultView.onPrimary = [this] { onPrimary(); };
    resultView.onSecondary = [this] { onSecondary(); };

    // A version that arrived before this panel existed was reported to the editor that watched it; a
    // capture that could not be recorded since the last one is still news.
    controller.syncTakes();
    // Versions up to the current serial count as reported, so reportFinalizedUpload announces only
    // those arriving later.
    model.reportedVersions = controller.getArrivedSerial();

    // The first state comes from the controller's snapshot for take 0, before the model remembers
    // any take.
    setState (CapturePanelModel::startingState (controller.getSnapshot (0)));
}

MixvanePanel::~MixvanePanel()
{
    // No tick can reach the panel while it is destroyed.
    stopTimer();
}

//==============================================================================
void MixvanePanel::setState (State newState)
{
    const auto oldState = state;
    // Failure texts and the upload notice belong to the state being left, so both are cleared
    // first.
    model.keepFailureTexts = false;
    uploadNotice.clear();

    // review.end runs for every state but review, also when review was not showing.
    if (newState != State::review)
        review.end();

    state = newState;

    // Leaving for idle still names the take that was shown, so its clean-up acts on that take alone.
    if (newState != State::idle)
        rememberShownTake (newState);

    showChildrenFor (newState);
    // Restarting the timer after the entry step puts the first poll of the new state a full
    // interval later, at that state's own rate.
    stopTimer();
    enterState (newState, oldState);
    startTimer (CapturePanelModel::pollIntervalMs (newState));

    // Idle forgets the shown take only after enterState, because cleanUpForIdle still acts on it
    // there.
    if (newState == State::idle)
        rememberShownTake (newState);

    resized();
    repaint();

    if (onStateChanged != nullptr)
        onStateChanged (state);
}

void MixvanePanel::showChildrenFor (State newState)
{
    // Idle, armed and recording share the arm page; the auto-send switch stays hidden on approval
    // panels.
    const auto armArea = newState == State::idle || newState == State::armed || newState == State::recording;

    for (auto* child : { (juce::Component*) &armButton, (juce::Component*) &titleLabel, (juce::Component*) &hintLabel })
        child->setVisible (armArea);

    autoSendSwitch.setVisible (armArea && ! forApproval);
    autoSendLabel.setVisible (armArea && ! forApproval);
    meter.setVisible (newState == State::recording);
    reviewView.setVisible (newState == State::review);
    resultView.setVisible (newState == State::uploading || newState == State::done || newState == State::failed);

    // Recording moves the texts to the left, matching the recording layout that resized asks for.
    titleLabel.setJustificationType (newState == State::recording ? juce::Justification::centredLeft
                                                                  : juce::Justification::centred);
    hintLabel.setJustificationType (newState == State::recording ? juce::Justification::topLeft
                                                                 : juce::Justification::centredTop);
}

void MixvanePanel::enterState (State newState, State oldState)
{
    switch (newState)
    {
        case State::idle:
            // Arriving from done or from idle itself runs no clean-up.
            if (oldState != State::idle && oldState != State::done)
                cleanUpForIdle (oldState);

            armButton.setArmState (ArmButton::idle, "Arm");
            updateIdleTexts();
            break;

        case State::armed:
            armButton.setArmState (ArmButton::armed, "Armed");
            showTexts ("Armed, waiting for your bounce",
                       "Start playback or an offline bounce in your DAW.\nPress Armed again to cancel.");
            break;

        case State::recording:
            armButton.setArmState (ArmButton::recording, "Stop");
            // Each recording's meter starts from silence.
            meterLevels[0] = meterLevels[1] = 0.0f;
            showRecordingTexts();
            break;

        case State::review:
            beginReview();
            break;

        case State::uploading:
            lastUploaderState = Uploader::idle;
            updateUploadTexts();
            break;

        case State::done:
        case State::failed:
            showOutcome (newState);
            break;
    }
}

void MixvanePanel::leaveKeepingCapture()
{
    // The flag is true only during this setState and is restored on return, so cleanUpForIdle can
    // tell leaving for the editor from the user going idle.
    const juce::ScopedValueSetter<bool> leaving (leavingForEditor, true);
    setState (State::idle);
}

void MixvanePanel::cleanUpForIdle (State oldState)
{
    const auto shown = model.getTake();

    // The model picks the clean-up from the old state, the take's snapshot and whether the panel
    // is leaving; the panel carries it out on the shown take alone.
    switch (model.cleanUpForIdle (oldState, controller.getSnapshot (shown), leavingForEditor))
    {
        case CleanUp::cancelUpload:
            controller.cancelUpload (shown, model.getRun());
            break;
        case CleanUp::disarm:
            controller.disarmTake (shown);
            break;
        case CleanUp::stopDroppingStems:
            controller.stopTake (shown, true);
            break;
        case CleanUp::discard:
            controller.discardTake (shown);
            break;
        case CleanUp::none:
            break;
    }
}

void MixvanePanel::rememberShownTake (State newState)
{
    // Idle shows no take; other states get theirs through takeFor from the snapshot of the take
    // shown so far.
    if (newState == State::idle)
        model.show (newState, {});
    else
        model.show (newState, CapturePanelModel::takeFor (newState, controller.getSnapshot (model.getTake())));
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
    if (state == State::idle && ! model.keepFailureTexts)
        setState (State::idle);

    // An editor opened on a finished capture learns the track's version count after the review began.
    if (state == State::review)
        showReviewVersion();
}

//==============================================================================
void MixvanePanel::timerCallback()
{
    // The meter moves only while armed or recording.
    if (state == State::armed || state == State::recording)
        updateMeter();

    // Finished uploads are announced only outside arming, recording and review.
    if (state != State::armed && state != State::recording && state != State::review)
        reportFinalizedUpload();

    // Fetched once, and again only after a failed capture is released, so the checks below all see
    // one snapshot.
    auto now = controller.getSnapshot (model.getTake());

    // The capture the engine could not record is released through the controller, by its take.
    if (const auto failed = model.failedCaptureToRelease (now); failed != 0)
    {
        controller.releaseFailedCapture (failed);
        now = controller.getSnapshot (model.getTake());
    }

    const auto watchesEngine = state == State::idle || state == State::armed || state == State::recording;

    // A new capture failure is shown only while the panel watches the engine, and it ends this
    // tick.
    if (watchesEngine && model.takeNewCaptureFailure (now))
    {
        showCaptureFailure (now);
        return;
    }

    // A state change ends the tick; otherwise only the current page's texts move.
    if (const auto next = model.next (now))
    {
        setState (*next);
        return;
    }

    // The panel stays: only its texts move.
    if (state == State::idle)
        updateIdleTexts();
    else if (state == State::recording)
        showRecordingTexts();
    else if (state == State::review)
        review.refresh (now.shown);
    else if (state == State::uploading)
        updateUploadTexts();
}

void MixvanePanel::updateMeter()
{
    const float peaks[] = { engine.takeInputPeak (0), engine.takeInputPeak (1) };

    for (int channel = 0; channel < 2; ++channel)
    {
        // Each channel keeps the larger of its decayed level and the new peak: 0.6 decays to 0.51,
        // so a peak of 0.3 leaves 0.51 while a peak of 0.9 jumps to 0.9.
        meterLevels[channel] = juce::jmax (meterLevels[channel] * meterFall, peaks[channel]);
        meter.levels[channel] = meterLevels[channel];
    }

    meter.repaint();
}

// Each upload's version once, also when the controller started the next one before a poll saw this one end.
void MixvanePanel::reportFinalizedUpload()
{
    controller.syncTakes();

    // reportedVersions moves past each version before its callback, so the next call starts after
    // the last one announced.
    for (const auto& version : controller.getArrivedSince (model.reportedVersions))
    {
        model.reportedVersions = version.serial;

        if (onUploaded != nullptr)
            onUploaded (version.version, version.trackId);
    }
}

void MixvanePanel::showCaptureFailure (const MixvaneTakeSnapshot& now)
{
    // Goes idle first, since setState clears keepFailureTexts; setting it afterwards keeps
    // updateIdleTexts from overwriting these texts on later ticks.
    if (state != State::idle)
        setState (State::idle);

    showTexts ("The bounce couldn't be saved", controller.getTake (now.failedCapture).failure);
    model.keepFailureTexts = true;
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
            // Polls at once, so the panel jumps to whatever the controller holds.
            timerCallback();
            return;
        }

        model.keepFailureTexts = false;
        setState (State::armed);
    }
    else if (state == State::armed)
    {
        // Refused when the export began meanwhile: the poll shows it recording.
        if (controller.disarmTake (model.getTake()).applied)
            setState (State::idle);
        else
            timerCallback();
    }
    else if (state == State::recording)
    {
        // The poll moves to review once the engine reports the finished capture.
        controller.stopTake (model.getTake(), false);
    }
}

void MixvanePanel::onAutoSendClicked()
{
    // The idle hint depends on the flag, so the idle page is entered again to rebuild it.
    autoSend.store (autoSendSwitch.getToggleState());

    if (state == State::idle)
        setState (State::idle);
}

void MixvanePanel::onPrimary()
{
    if (state == State::failed)
    {
        // Retry acts on this take and run; the upload page is entered only when the controller
        // accepts.
        if (controller.retryTake (model.getTake(), model.getRun()).applied)
            setState (State::uploading);
        else
            timerCallback();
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
    // The fresh snapshot decides what the click means, not the texts last shown.
    const auto now = controller.getSnapshot (model.getTake());

    // Steps whose texts carry no buttons ignore the click.
    if (CapturePanelTexts::isStepWithoutButtons (now.uploaderState))
        return;

    const auto& shown = now.shown;

    // A finalized version takes priority over the state: the secondary button then skips stems.
    if (shown.finalized)
    {
        // "Skip stems": the version is in; its stems stay behind.
        if (controller.skipStems (shown.id, model.getRun()).applied)
            setState (State::done);
        else
            timerCallback();
    }
    else if (state == State::uploading)
    {
        // After a cancel the take goes back to review if the controller put it there, otherwise
        // the panel goes idle.
        if (! controller.cancelUpload (shown.id, model.getRun()).applied)
            timerCallback();
        else if (controller.getTake (shown.id).phase == MixvaneTake::review)
            setState (State::review);
        else
            setState (State::idle);
    }
    else if (state == State::failed)
    {
        // Unloads the preview before the take is discarded.
        previewPlayer.unload();

        if (controller.discardTake (shown.id).applied)
            setState (State::idle);
        else
            timerCallback();
    }
}

//==============================================================================
juce::String MixvanePanel::versionLabel() const
{
    return VersionLabel::forNext (nextVersion, forApproval);
}

void MixvanePanel::beginReview()
{
    review.begin (controller.getTake (model.getTake()));
    showReviewVersion();
}

void MixvanePanel::showReviewVersion()
{
    // Approval panels show "New" and the approval wording instead of the next version's label.
    review.showVersion (forApproval ? juce::String ("New") : versionLabel(),
                        forApproval ? "Send for Approval" : "Send to Velmora");
}

void MixvanePanel::showTexts (const juce::String& title, const juce::String& hint)
{
    titleLabel.setText (title, juce::dontSendNotification);
    hintLabel.setText (hint, juce::dontSendNotification);
}

void MixvanePanel::showRecordingTexts()
{
    const auto rate = engine.getSampleRate();
    // Elapsed seconds are samples pushed over the sample rate, so 441,000 at 44,100 Hz is 10
    // seconds; a zero rate gives 0 rather than dividing by it.
    const auto texts = CapturePanelTexts::recording (rate > 0.0 ? (double) engine.getSamplesPushed() / rate : 0.0,
                                                     engine.isCaptureOffline());
    showTexts (texts.title, texts.message);
}

void MixvanePanel::updateIdleTexts()
{
    // Texts of a failed capture stay until a state change clears the flag.
    if (model.keepFailureTexts)
        return;

    const auto texts = CapturePanelTexts::idle (versionLabel(), autoSend.load(), forApproval, engine.isAutoArmed());
    // A blocked reason reported within CaptureReview::blockedReasonMs replaces the usual hint.
    const auto blocked = controller.getRecentBlockedReason (CaptureReview::blockedReasonMs) != blockedNone;
    showTexts (texts.title, blocked ? controller.blockedReasonText() : texts.message);
}

void MixvanePanel::updateUploadTexts()
{
    const auto uploaderState = (int) uploader.getState();

    // Texts and buttons are rebuilt only when the uploader's state changes; progress is set on
    // every call.
    if (uploaderState != lastUploaderState)
    {
        lastUploaderState = uploaderState;
        const auto texts = CapturePanelTexts::uploading (uploader);
        const auto message = uploadNotice.isNotEmpty() ? texts.message + "\n" + uploadNotice : texts.message;
        resultView.setState (ResultView::working, texts.title, message);
        resultView.setButtons ({}, texts.secondary, {});
    }

    resultView.setProgress (CapturePanelTexts::uploadingProgress (uploader));
}

// The outcome of the take shown, as its record holds it, also when the uploader has gone on to the next.
void MixvanePanel::showOutcome (State outcome)
{
    auto take = controller.getTake (model.getTake());

    // A take the controller no longer holds is rebuilt from the uploader.
    if (! take.exists())
        take = CapturePanelTexts::fromUploader (uploader);

    const auto texts =
        outcome == State::done ? CapturePanelTexts::done (take, target) : CapturePanelTexts::failed (take);
    resultView.setState (outcome == State::done ? ResultView::done : ResultView::error, texts.title, texts.message);
    resultView.setButtons (texts.primary, texts.secondary, {});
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
    // Review and result views fill the panel; the arm page takes its layout from
    // CapturePanelLayout, in its recording form while recording.
    reviewView.setBounds (getLocalBounds());
    resultView.setBounds (getLocalBounds());

    const auto layout = CapturePanelLayout::forSize (getWidth(), getHeight(), state == State::recording);
    armButton.setBounds (layout.armButton);
    autoSendLabel.setBounds (layout.autoSendLabel);
    autoSendSwitch.setBounds (layout.autoSendSwitch);
    titleLabel.setBounds (layout.title);
    hintLabel.setBounds (layout.hint);
    meter.setBounds (layout.meter);

    // The dot moves only while recording, the one state in which paint draws it.
    if (state == State::recording)
        recordingDot = layout.recordingDot;
}
