#include "mixvane/ui/MixvanePanel.h"

#include "mixvane/core/MasterJson.h"
#include "mixvane/stems/StemArchive.h"
#include "mixvane/ui/CaptureTexts.h"

using CaptureTexts::formatCount;
using State = Model::MixvaneState;

namespace
{
    constexpr int reviewPollMs = 100;

    // The folder the user last saved stems to, for every panel of the module; never written to disk.
    juce::File& lastStemsFolder()
    {
        static juce::File folder;
        return folder;
    }

    bool isShownInReview (int reason)
    {
        return reason == blockedSilent || reason == blockedStorage || reason == blockedForApproval ||
               reason == blockedAnotherInstance || reason == blockedLostAudio;
    }
} // namespace

void MixvanePanel::enterReview()
{
    const auto take = controller.getTake (model.getTake());
    controller.openReview (take.id);

    const auto result = take.exists() ? take.result : engine.getResult();
    reviewedBounce = result.file;
    reviewedTrims = controller.trimCount;

    reviewView.setInfo (CaptureTexts::formatDuration (result.seconds), CaptureTexts::formatPeak (result.peak),
                        CaptureTexts::formatSampleFormat (result.sampleRate, result.bitsPerSample), {});
    showReviewVersion();

    // Notes typed before a Send that was refused are the user's still.
    if (take.request.notes.isNotEmpty())
        reviewView.getNotesEditor().setText (take.request.notes, false);

    // A file that cannot be read leaves the preview empty; the card shows all the same.
    previewPlayer.load (result.file);
    previewPlaying = false;

    pollReview();
    startTimer (reviewPollMs);
}

void MixvanePanel::showReviewVersion()
{
    reviewView.setBadge (forApproval ? juce::String ("New") : versionLabel());
    reviewView.getSendButton().setButtonText (forApproval ? "Send for Approval" : "Send to Velmora");
}

void MixvanePanel::pollReviewState()
{
    if (previewPlaying &&
        (! previewPlayer.isPlaying() || previewPlayer.getLoadedFile() == juce::File() || previewPlayer.hasFinished()))
    {
        previewPlayer.stop();
        previewPlaying = false;
        reviewView.setPreviewPlaying (false);
    }

    if (uploader.isBusy())
    {
        setState (State::uploading);
        return;
    }

    // The controller discarded the capture (a short or stem export) or took it out of the engine to send
    // later: there is nothing left to review, and the idle hint tells why.
    if (engine.state.load() != CaptureEngine::finished)
    {
        setState (State::idle);
        return;
    }

    pollReview();
}

void MixvanePanel::pollReview()
{
    // The controller trimmed the bounce to where its stems start: shorter, and perhaps quieter.
    if (controller.trimCount != reviewedTrims)
    {
        reviewedTrims = controller.trimCount;

        if (const auto result = engine.getResult(); result.file == reviewedBounce)
            reviewView.setMeasures (CaptureTexts::formatDuration (result.seconds),
                                    CaptureTexts::formatPeak (result.peak));
    }

    const auto wait = controller.getStemWaitStatus();

    reviewView.setSendAllowed (! wait.waiting);
    reviewView.setSaveStemsVisible (! wait.waiting && ! wait.finishedNames.isEmpty());

    if (saving)
        reviewView.setSaveProgress (saveProgress->load(), true);

    const auto reason = controller.getRecentBlockedReason (blockedReasonMs);
    const auto finishing = "Finishing " + formatCount (wait.pending, "stem");
    const auto lost = wait.waiting ? juce::String() : controller.describeLostAudio (engine.getResult());

    // Before anything else, also when it is why automatic sending held the take: the user decides whether
    // a take with gaps goes out.
    if (lost.isNotEmpty())
        reviewView.setHint ("Audio was lost while recording: " + lost);
    else if (isShownInReview (reason))
        reviewView.setHint (controller.blockedReasonText());
    else if (autoSend.load() && ! controller.handled && engine.state.load() == CaptureEngine::finished)
        reviewView.setHint (wait.waiting ? finishing + ", then sending automatically..."
                                         : juce::String ("Sending automatically..."));
    else if (saveResultText.isNotEmpty() && juce::Time::getMillisecondCounter() < saveResultUntil)
        reviewView.setHint (saveResultText);
    else if (wait.waiting)
        reviewView.setHint (finishing + "...");
    else if (wait.finishedNames.isEmpty())
        reviewView.setHint ({});
    else
        reviewView.setHint (stemsLine (wait.finishedNames));
}

juce::String MixvanePanel::stemsLine (const juce::StringArray& names)
{
    const auto joined = names.joinIntoString (", ");
    const auto key = juce::String::toHexString (link.currentCaptureId) + joined;

    // The plan and its estimate open every stem file: only for a new take or a new set of stems.
    if (key != stemsKey)
    {
        stemsKey = key;
        const auto plan = controller.planStemUpload (engine.getResult());
        stemsEstimate = plan.has_value() ? estimateStemZip (*plan) : StemZipEstimate {};
    }

    if (stemsEstimate.zipBytes > maximumStemZipBytes)
        return "Stems too big to send (" + formatStemZipSize (stemsEstimate.zipBytes) + ", max " +
               juce::String ((double) maximumStemZipBytes / 1.0e9, 1) + " GB), the version goes alone: " + joined;

    return formatCount (names.size(), "stem") + ": " + joined;
}

//==============================================================================
void MixvanePanel::playPreview (bool play)
{
    if (play)
        previewPlayer.play();
    else
        previewPlayer.stop();

    previewPlaying = play;
    reviewView.setPreviewPlaying (play);
}

void MixvanePanel::sendFromReview (const juce::String&, const juce::String& notes)
{
    const auto sent = controller.sendTake (model.getTake(), notes);

    if (! sent.applied)
    {
        if (! followCaptureElsewhere())
        {
            pollReview();

            if (sent.refusal.isNotEmpty())
                reviewView.setHint (sent.refusal);
        }

        return;
    }

    setState (State::uploading);
}

// A Send the controller refused because the capture or the uploader is taken: the review follows the
// upload that runs or waits for its retry, or leaves a capture that is no longer the engine's.
bool MixvanePanel::followCaptureElsewhere()
{
    if (uploader.isBusy())
        setState (State::uploading);
    else if (uploader.getState() == Uploader::failed)
        setState (State::failed);
    else if (engine.state.load() != CaptureEngine::finished || engine.getResult().file != reviewedBounce)
        setState (State::idle);
    else
        return false;

    return true;
}

// The bounce goes wherever it is by now: the engine, an automatic upload that took it, or the queue.
void MixvanePanel::discardFromReview()
{
    previewPlayer.unload();
    const auto discarded = controller.discardTake (model.getTake());

    if (discarded.applied || ! followCaptureElsewhere())
        setState (State::idle);
}

//==============================================================================
void MixvanePanel::chooseStemsFolder()
{
    if (saving)
        return;

    auto initial = lastStemsFolder();

    if (! initial.isDirectory())
        initial = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    chooser = std::make_unique<juce::FileChooser> ("Choose where to save the stems", initial, juce::String());
    chooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [safeThis = juce::Component::SafePointer<MixvanePanel> (this)] (const juce::FileChooser& chosen)
        {
            if (safeThis == nullptr)
                return;

            const auto folder = chosen.getResult();

            if (folder.isDirectory() && safeThis->state == State::review)
                safeThis->startStemsSave (folder);
        });
}

void MixvanePanel::startStemsSave (const juce::File& folder)
{
    if (saving)
        return;

    // The bounce starts where its stems start before the stems are cut to it.
    controller.alignToStemTakes();

    auto plan = controller.planStemUpload (engine.getResult());

    if (! plan.has_value())
        return;

    lastStemsFolder() = folder;
    auto destination = folder.getChildFile (plan->zipName);

    if (destination.exists())
        destination = destination.getNonexistentSibling (false);

    saving = true;
    saveResultText.clear();
    saveProgress = std::make_shared<std::atomic<double>> (0.0);
    saveCancel = std::make_shared<std::atomic<bool>> (false);
    reviewView.setSaveProgress (0.0, true);

    // A cancelled save still winding down is joined first; it stops within one block.
    saveThread.reset();

    saveThread = std::make_unique<StemsSaveThread> (std::move (*plan), destination, saveProgress, saveCancel, saveStems,
                                                    [safeThis = juce::Component::SafePointer<MixvanePanel> (this),
                                                     cancel = saveCancel] (const StemZipResult& result)
                                                    {
                                                        juce::MessageManager::callAsync (
                                                            [safeThis, cancel, result]
                                                            {
                                                                if (safeThis != nullptr && ! cancel->load())
                                                                    safeThis->onStemsSaved (result);
                                                            });
                                                    });

    if (! saveThread->start (saveThreads))
    {
        saveThread.reset();
        onStemsSaved ({ {}, {}, 0, "The save couldn't start." });
    }
}

void MixvanePanel::onStemsSaved (const StemZipResult& result)
{
    saving = false;
    reviewView.setSaveProgress (0.0, false);
    saveResultUntil = juce::Time::getMillisecondCounter() + saveResultMs;

    if (result.error.isNotEmpty())
    {
        saveResultText = "The stems couldn't be saved: " + result.error;
    }
    else
    {
        saveResultText = formatCount (result.count, "stem") + " saved in " + result.folder.getFileName();

        if (revealFolder != nullptr)
            revealFolder (result.folder);
    }

    if (state == State::review)
        pollReview();
}
