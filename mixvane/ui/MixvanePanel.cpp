#include "mixvane/ui/MixvanePanel.h"

MixvanePanel::MixvanePanel (CaptureEngine& engineToUse,
                            PreviewPlayer& previewPlayerToUse,
                            Uploader& uploaderToUse,
                            LanecastLink::MixSide& linkToUse,
                            std::atomic<bool>& autoSendToUse,
                            MixvaneController& controllerToUse)
    : engine (engineToUse)
    , previewPlayer (previewPlayerToUse)
    , uploader (uploaderToUse)
    , link (linkToUse)
    , autoSend (autoSendToUse)
    , controller (controllerToUse)
{
}

void MixvanePanel::setState (Model::MixvaneState newState)
{
    state = newState;

    if (onStateChanged != nullptr)
        onStateChanged (state);
}

void MixvanePanel::setTarget (const TrackTarget& newTarget, int newNextVersion, int newOrderIndex)
{
    target = newTarget;
    nextVersion = newNextVersion;
    orderIndex = newOrderIndex;

    // The track itself reaches the controller through the processor's target; the figures that only
    // the editor knows come from here.
    controller.nextVersion = nextVersion;
    controller.orderIndex = orderIndex;
    controller.forApproval = forApproval;

    if (state == Model::MixvaneState::idle)
        setState (Model::MixvaneState::idle);
}
