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

    // While an editor is open, its choice is what automatic sending sends to.
    controller.target = target;
    controller.nextVersion = nextVersion;
    controller.orderIndex = orderIndex;
    controller.forApproval = forApproval;

    if (state == Model::MixvaneState::idle)
        setState (Model::MixvaneState::idle);
}
