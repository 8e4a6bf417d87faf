#pragma once

#include "mixvane/core/MixvaneController.h"
#include "mixvane/core/PreviewPlayer.h"
#include "mixvane/service/TrackTarget.h"
#include "mixvane/service/Uploader.h"
#include "mixvane/ui/MixvaneState.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/link/LanecastLinkMixSide.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** The capture panel of the main page. It hands the next version, the order index and the collaborator
    flag to the automatic-send controller and reports its state to the editor; until its views are built
    it shows an empty area and stays idle.
*/
class MixvanePanel final : public juce::Component
{
public:
    MixvanePanel (CaptureEngine& engine,
                  PreviewPlayer& previewPlayer,
                  Uploader& uploader,
                  LanecastLink::MixSide& link,
                  std::atomic<bool>& autoSend,
                  MixvaneController& controller);

    /** Called at the end of every setState with the new state. */
    std::function<void (Model::MixvaneState)> onStateChanged;

    /** Called once for each upload whose version arrived while the panel watched it. */
    std::function<void (int versionNumber, const juce::String& trackId)> onUploaded;

    void setState (Model::MixvaneState newState);

    /** Keeps the linked track and hands it, with forApproval, to the automatic-send controller. */
    void setTarget (const TrackTarget& newTarget, int newNextVersion, int newOrderIndex);

    /** The user is a collaborator of the project; written by the editor before each setTarget. */
    bool forApproval = false;

    Model::MixvaneState getState() const noexcept { return state; }
    const TrackTarget& getTarget() const noexcept { return target; }
    int getNextVersion() const noexcept { return nextVersion; }
    int getOrderIndex() const noexcept { return orderIndex; }

private:
    [[maybe_unused]] CaptureEngine& engine;
    [[maybe_unused]] PreviewPlayer& previewPlayer;
    [[maybe_unused]] Uploader& uploader;
    [[maybe_unused]] LanecastLink::MixSide& link;
    [[maybe_unused]] std::atomic<bool>& autoSend;
    MixvaneController& controller;

    Model::MixvaneState state = Model::MixvaneState::idle;
    TrackTarget target;
    int nextVersion = 1;
    int orderIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixvanePanel)
};
