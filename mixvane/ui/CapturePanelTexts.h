#pragma once

#include "mixvane/core/MixvaneTake.h"
#include "mixvane/service/TrackTarget.h"
#include "mixvane/service/Uploader.h"

#include <juce_core/juce_core.h>

/** What the capture panel says: beside the arm button, and on its result card of an upload while it
    runs and of a take's outcome.
*/
namespace CapturePanelTexts
{
    struct Texts
    {
        juce::String title, message;

        /** The card's buttons; empty for none. */
        juce::String primary, secondary;
    };

    /** Idle: what the next Arm or export does, for this host, unless a blocked reason says more. */
    Texts idle (const juce::String& versionLabel, bool autoSend, bool forApproval, bool autoArmed);

    /** While recording: its length so far and whether the DAW renders it offline. */
    Texts recording (double seconds, bool offline);

    /** The upload that runs now, from the uploader's own state. */
    Texts uploading (const Uploader& uploader);

    /** How far the upload that runs now is: 0 while its bounce is presigned, 1 in the steps that wait for
        the service.
    */
    double uploadingProgress (const Uploader& uploader);

    /** Whether the uploader is in a step whose answer the card waits for without buttons. */
    bool isStepWithoutButtons (int uploaderState) noexcept;

    /** A take's upload that went through; uploadedTo when its request names no track. */
    Texts done (const MixvaneTake& take, const TrackTarget& fallbackTarget);

    /** A take's upload that failed, before or after its bounce became a version. */
    Texts failed (const MixvaneTake& take);

    /** The uploader's latest run as a take, for an upload handed to the uploader without one. */
    MixvaneTake fromUploader (const Uploader& uploader);
} // namespace CapturePanelTexts
