#pragma once

#include "mixvane/ui/MixvanePanel.h"

/** What tests and snapshots reach inside a capture panel: its children, its review, its poll and its
    shown take. The panel's own interface stays what the editor needs.
*/
class MixvanePanelProbe
{
public:
    explicit MixvanePanelProbe (MixvanePanel& panelToProbe)
        : onStateChanged (panelToProbe.onStateChanged)
        , onUploaded (panelToProbe.onUploaded)
        , forApproval (panelToProbe.forApproval)
        , saveStems (panelToProbe.review.saveStems)
        , revealFolder (panelToProbe.review.revealFolder)
        , panel (panelToProbe)
    {
    }

    // The panel's own interface, so that a test holds one handle.
    Model::MixvaneState getState() const noexcept { return panel.getState(); }
    void setState (Model::MixvaneState newState) { panel.setState (newState); }
    void leaveKeepingCapture() { panel.leaveKeepingCapture(); }
    void setTarget (const TrackTarget& target, int nextVersion, int orderIndex)
    {
        panel.setTarget (target, nextVersion, orderIndex);
    }
    void toggleArm() { panel.toggleArm(); }
    void stopTimer() { panel.stopTimer(); }
    void setBounds (juce::Rectangle<int> bounds) { panel.setBounds (bounds); }
    void setBounds (int x, int y, int width, int height) { panel.setBounds (x, y, width, height); }
    juce::Rectangle<int> getBounds() const { return panel.getBounds(); }
    bool isVisible() const { return panel.isVisible(); }
    MixvanePanel& getPanel() noexcept { return panel; }

    std::function<void (Model::MixvaneState)>& onStateChanged;
    std::function<void (int, const juce::String&)>& onUploaded;
    bool& forApproval;
    StemsSaveThread::SaveFunction& saveStems;
    std::function<void (const juce::File&)>& revealFolder;

    /** The poll, as the timer runs it. */
    void poll() { panel.timerCallback(); }
    int getPollInterval() const { return panel.isTimerRunning() ? panel.getTimerInterval() : 0; }

    /** The take the panel shows, and the upload run for its outcome; 0 when none. */
    juce::int64 getShownTake() const noexcept { return panel.model.getTake(); }
    int getShownRun() const noexcept { return panel.model.getRun(); }

    int getNextVersion() const noexcept { return panel.nextVersion; }
    int getOrderIndex() const noexcept { return panel.orderIndex; }

    ArmButton& getArmButton() noexcept { return panel.armButton; }
    juce::String getTitle() const { return panel.titleLabel.getText(); }
    juce::String getHint() const { return panel.hintLabel.getText(); }
    SwitchButton& getAutoSendSwitch() noexcept { return panel.autoSendSwitch; }
    LevelMeter& getMeter() noexcept { return panel.meter; }
    ReviewView& getReviewView() noexcept { return panel.reviewView; }
    ResultView& getResultView() noexcept { return panel.resultView; }

    // The review card's callbacks, as its buttons run them.
    void playPreview (bool play) { panel.review.playPreview (play); }
    void sendFromReview (const juce::String&, const juce::String& notes) { panel.review.send (notes); }
    void discardFromReview() { panel.review.discard(); }
    void chooseStemsFolder() { panel.review.chooseStemsFolder(); }
    void startStemsSave (const juce::File& folder) { panel.review.startStemsSave (folder); }
    bool isSavingStems() const noexcept { return panel.review.isSaving(); }

private:
    MixvanePanel& panel;
};
