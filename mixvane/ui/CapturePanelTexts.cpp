/*
 * Builds the title, message and button captions the capture panel shows in each phase: idle,
 * recording, uploading, done and failed. The uploading texts and progress come straight from the
 * Uploader's current state. The done and failed texts read a MixvaneTake, which fromUploader can
 * build from the uploader's latest run. isStepWithoutButtons is shared by uploading and
 * uploadingProgress, so the steps that wait on the service show no button and a full bar. An empty
 * primary or secondary caption means that button is not shown.
 */
#include "mixvane/ui/CapturePanelTexts.h"

#include "mixvane/core/VersionLabel.h"
#include "mixvane/ui/CaptureTexts.h"

#include <juce_audio_processors/juce_audio_processors.h>

using CaptureTexts::formatCount;

namespace
{
    // "Your version" while it waits for approval, else "v" and the uploaded version's number.
    juce::String uploadedVersionLabel (bool pending, int version)
    {
        return pending ? juce::String ("Your version") : VersionLabel::forNumber (version);
    }

    // Picks the hint from the running host as juce::PluginHostType reports it. One host gets a
    // reminder to press Arm, a listed set of hosts (plus any whose host path contains the given
    // name, in any case) get the short hint, and every other host is asked to make a test export.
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
} // namespace

namespace CapturePanelTexts
{
    // With autoSend off, the default title and message stand. autoSend with forApproval replaces
    // only the message. autoArmed changes the title only when autoSend is on without approval, so
    // autoSend=false with autoArmed=true still gives "Tap to bounce".
    Texts idle (const juce::String& versionLabel, bool autoSend, bool forApproval, bool autoArmed)
    {
        Texts texts;
        texts.title = "Tap to bounce " + versionLabel;
        texts.message = "Put Velmora Mixvane last on your master or print track, press Arm, then bounce as usual.";

        if (autoSend && forApproval)
        {
            texts.message = "Automatic sending is for artist members. Your bounces wait in Review.";
        }
        else if (autoSend)
        {
            if (autoArmed)
                texts.title = "Ready: your next export goes to Velmora";

            texts.message = idleHintForHost();
        }

        return texts;
    }

    Texts recording (double seconds, bool offline)
    {
        return { "Recording  " + CaptureTexts::formatDuration (seconds),
                 offline ? "Offline bounce" : "Real-time bounce",
                 {},
                 {} };
    }

    // Only the finalizing and attachingStems states count as waiting steps.
    bool isStepWithoutButtons (int uploaderState) noexcept
    {
        return uploaderState == Uploader::finalizing || uploaderState == Uploader::attachingStems;
    }

    double uploadingProgress (const Uploader& uploader)
    {
        const auto state = (int) uploader.getState();

        // The presigning step reads as 0 whatever the uploader reports. The waiting steps read as
        // a full bar, and every other state reads the uploader's own progress.
        if (state == Uploader::presigningAudio)
            return 0.0;

        return isStepWithoutButtons (state) ? 1.0 : uploader.getProgress();
    }

    Texts uploading (const Uploader& uploader)
    {
        const auto state = (int) uploader.getState();
        const auto& request = uploader.getRequest();
        // A request with no stems counts as 0 stems, which drops the stem clause before
        // finalization.
        const auto stemCount = request.stems.has_value() ? (int) request.stems->stems.size() : 0;
        const auto pending = uploader.isPending();
        const auto label = uploadedVersionLabel (pending, uploader.getVersionNumber());
        Texts texts;

        // Once finalized, the bounce is already a version and only its stems remain. The message
        // says "Preparing" while the zip is built and "Uploading" after that, and a pending take
        // is never named by its number.
        if (uploader.isFinalized())
        {
            texts.title = pending ? juce::String ("Sending the stems for approval") : "Sending the stems of " + label;
            texts.message =
                (pending ? juce::String ("Your version is waiting for approval. ") : label + " is in Velmora. ") +
                (state == Uploader::buildingStemZip ? "Preparing " : "Uploading ") + formatCount (stemCount, "stem") +
                ", lined up with the bounce.";
        }
        else
        {
            texts.title = "Sending " + request.versionLabel + " to " + request.target.trackTitle;
            // Before finalization, the stems are mentioned only when there is at least one, e.g.
            // "Then its 2 stems.".
            texts.message = stemCount >= 1 ? "Then its " + formatCount (stemCount, "stem") +
                                                 ". You can close this window, the upload continues."
                                           : juce::String ("You can close this window, the upload continues.");
        }

        // After finalization the button skips the stems and keeps the version; before it, the
        // button cancels the whole upload. The primary caption stays empty during uploading.
        if (! isStepWithoutButtons (state))
            texts.secondary = uploader.isFinalized() ? "Skip stems" : "Cancel";

        return texts;
    }

    Texts done (const MixvaneTake& take, const TrackTarget& fallbackTarget)
    {
        const auto& request = take.request;
        // A version below 1 leaves the label empty, so the title reads just "Uploaded".
        const auto label = take.version >= 1 ? VersionLabel::forNumber (take.version) : juce::String();

        // The track the upload went to; the panel's own may arrive only after an editor opened on the result.
        const auto& uploadedTo = request.target.trackTitle.isNotEmpty() ? request.target : fallbackTarget;

        Texts texts;
        texts.title = label.isEmpty() ? juce::String ("Uploaded") : "Uploaded as " + label;
        auto message = uploadedTo.trackTitle + " is up to date in Velmora.";
        juce::String second = "\nYour team has been notified.";

        // A pending take replaces the whole title, so no version label appears. Its stem suffix
        // below is still appended.
        if (take.pending)
        {
            texts.title = "Sent for approval";
            message = "A member of " + uploadedTo.artistName + " will review it in Velmora.";
            second = "\nYou'll be notified when it's approved.";
        }

        if (take.attached)
            texts.title << " with " << formatCount (take.stemCount, "stem");

        // A stem the take lacked is named, not only left out of the count; stems that went with the version
        // need no word beyond the title's.
        if (! take.missingStems.isEmpty())
            texts.title << (take.attached ? ", without " : " without ") << take.missingStems.joinIntoString (", ");
        else if (! take.attached && request.stemLimitExceeded)
            message << " Its stems were too big to send.";
        else if (! take.attached && request.stems.has_value())
            message << " Without its stems.";

        // The second line is joined last, after any stem remark has been added to the first.
        texts.message = message + second;
        texts.primary = "Done";
        return texts;
    }

    Texts failed (const MixvaneTake& take)
    {
        Texts texts;
        texts.primary = "Try again";

        // A finalized take failed only on its stems; its version exists, so the choice is to skip
        // the stems rather than discard the bounce.
        if (take.finalized)
        {
            const auto arrived = take.pending ? juce::String ("Your version is waiting for approval")
                                              : uploadedVersionLabel (false, take.version) + " is in Velmora";
            texts.title = "The stems weren't sent";
            texts.message = take.failure + "\n" + arrived +
                            ". Its stems are kept on this computer and will be sent when you retry.";
            texts.secondary = "Skip stems";
        }
        else
        {
            texts.title = "Upload failed";
            texts.message = take.failure + "\nThe bounce is kept on this computer and will be sent when you retry.";
            texts.secondary = "Discard";
        }

        return texts;
    }

    // Copies the uploader's run number, request, error, flags and counts. Fields not set here keep
    // MixvaneTake's defaults.
    MixvaneTake fromUploader (const Uploader& uploader)
    {
        MixvaneTake take;
        take.run = uploader.getRunNumber();
        take.request = uploader.getRequest();
        take.failure = uploader.getError();
        take.finalized = uploader.isFinalized();
        take.version = uploader.getVersionNumber();
        take.pending = uploader.isPending();
        take.attached = uploader.isAttached();
        take.stemCount = uploader.getStemCount();
        return take;
    }
} // namespace CapturePanelTexts
