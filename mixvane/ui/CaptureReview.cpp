#include "mixvane/ui/CaptureReview.h"

#include "mixvane/stems/StemArchive.h"
#include "mixvane/stems/StemFolderSave.h"
#include "mixvane/ui/CaptureTexts.h"

using CaptureTexts::formatCount;

namespace
{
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

CaptureReview::CaptureReview (ReviewView& viewToFill, PreviewPlayer& previewPlayerToUse,
                              MixvaneController& controllerToAsk, StemsSaveThreads& saveThreadsToUse)
    : saveStems (&saveStemFilesToFolder)
    , revealFolder ([] (const juce::File& folder) { folder.revealToUser(); })
    , view (viewToFill)
    , previewPlayer (previewPlayerToUse)
    , controller (controllerToAsk)
    , saveThreads (saveThreadsToUse)
{
    view.onPreview = [this] (bool play) { playPreview (play); };
    view.onDiscard = [this] { discard(); };
    view.onSaveStemFiles = [this] { chooseStemsFolder(); };
    view.onSend = [this] (const juce::String&, const juce::String& notes) { send (notes); };
}

CaptureReview::~CaptureReview()
{
    // Nobody is left to pause it: the output is the DAW's input again at once.
    previewPlayer.unload();
    saveThread.reset();
}

//==============================================================================
void CaptureReview::begin (const MixvaneTake& take)
{
    controller.openReview (take.id);

    const auto& result = take.result;
    reviewedTake = take.id;
    reviewedBounce = result.file;
    reviewedSamples = result.samples;

    view.setInfo (CaptureTexts::formatDuration (result.seconds), CaptureTexts::formatPeak (result.peak),
                  CaptureTexts::formatSampleFormat (result.sampleRate, result.bitsPerSample), {});

    // Notes typed before a Send that was refused are the user's still.
    if (take.request.notes.isNotEmpty())
        view.getNotesEditor().setText (take.request.notes, false);

    // A file that cannot be read leaves the preview empty; the card shows all the same.
    previewPlayer.load (result.file);
    previewPlaying = false;

    refresh (take);
}

void CaptureReview::end()
{
    reviewedTake = 0;
    previewPlayer.unload();
    previewPlaying = false;
    cancelSave();
}

// The save stops at its next block and takes back what it wrote; waiting for it here means the take is
// never discarded underneath a save that still reads it.
void CaptureReview::cancelSave()
{
    if (! saving)
        return;

    saveCancel->store (true);
    saveThread.reset();
    saving = false;
    view.setSaveProgress (0.0, false);
}

void CaptureReview::showVersion (const juce::String& badge, const juce::String& sendText)
{
    view.setBadge (badge);
    view.getSendButton().setButtonText (sendText);
}

void CaptureReview::stopEndedPreview()
{
    if (previewPlaying &&
        (! previewPlayer.isPlaying() || previewPlayer.getLoadedFile() == juce::File() || previewPlayer.hasFinished()))
    {
        previewPlayer.stop();
        previewPlaying = false;
        view.setPreviewPlaying (false);
    }
}

void CaptureReview::refresh (const MixvaneTake& take)
{
    stopEndedPreview();

    // The controller trimmed the bounce to where its stems start: shorter, and perhaps quieter.
    if (take.result.file == reviewedBounce && take.result.samples != reviewedSamples)
    {
        reviewedSamples = take.result.samples;
        view.setMeasures (CaptureTexts::formatDuration (take.result.seconds),
                          CaptureTexts::formatPeak (take.result.peak));
    }

    const auto wait = controller.getStemWaitStatus (take);

    view.setSendAllowed (! wait.waiting);
    view.setSaveStemsVisible (! wait.waiting && ! wait.finishedNames.isEmpty());

    if (saving)
        view.setSaveProgress (saveProgress->load(), true);

    const auto reason = controller.getRecentBlockedReason (blockedReasonMs);
    const auto finishing = "Finishing " + formatCount (wait.pending, "stem");
    const auto lost = wait.waiting ? juce::String() : controller.describeLostAudio (take);

    // Before anything else, also when it is why automatic sending held the take: the user decides whether
    // a take that is not the whole export, or has gaps, goes out.
    if (take.cutShort.isNotEmpty())
        view.setHint (take.cutShort);
    else if (lost.isNotEmpty())
        view.setHint ("Audio was lost while recording: " + lost);
    else if (isShownInReview (reason))
        view.setHint (controller.blockedReasonText());
    else if (take.sendsAutomatically)
        view.setHint (wait.waiting ? finishing + ", then sending automatically..."
                                   : juce::String ("Sending automatically..."));
    else if (saveResultText.isNotEmpty() && juce::Time::getMillisecondCounter() < saveResultUntil)
        view.setHint (saveResultText);
    else if (wait.waiting)
        view.setHint (finishing + "...");
    else if (wait.finishedNames.isEmpty())
        view.setHint ({});
    else
        view.setHint (stemsLine (take, wait.finishedNames));
}

juce::String CaptureReview::stemsLine (const MixvaneTake& take, const juce::StringArray& names)
{
    const auto joined = names.joinIntoString (", ");
    const auto key = juce::String (take.id) + ":" + joined;

    // The plan and its estimate open every stem file: only for a new take or a new set of stems.
    if (key != stemsKey)
    {
        stemsKey = key;
        const auto plan = controller.planStemUpload (take);
        stemsEstimate = plan.has_value() ? estimateStemZip (*plan) : StemZipEstimate {};
    }

    if (stemsEstimate.zipBytes > maximumStemZipBytes)
        return "Stems too big to send (" + formatStemZipSize (stemsEstimate.zipBytes) + ", max " +
               juce::String ((double) maximumStemZipBytes / 1.0e9, 1) + " GB), the version goes alone: " + joined;

    return formatCount (names.size(), "stem") + ": " + joined;
}

//==============================================================================
void CaptureReview::playPreview (bool play)
{
    if (play)
        previewPlayer.play();
    else
        previewPlayer.stop();

    previewPlaying = play;
    view.setPreviewPlaying (play);
}

void CaptureReview::send (const juce::String& notes)
{
    const auto sent = controller.sendTake (reviewedTake, notes);

    if (sent.applied)
    {
        onShowState (State::uploading);
        return;
    }

    if (! followRefusal())
    {
        refresh (controller.getTake (reviewedTake));

        if (sent.refusal.isNotEmpty())
            view.setHint (sent.refusal);
    }
}

// A command the controller refused because the capture or the uploader is taken: the review follows the
// upload that runs or waits for its retry, or leaves a capture that is no longer the engine's.
bool CaptureReview::followRefusal()
{
    const auto next = afterRefusal (reviewedBounce);

    if (! next.has_value())
        return false;

    onShowState (*next);
    return true;
}

// The bounce goes wherever it is by now: the engine, an automatic upload that took it, or the queue.
void CaptureReview::discard()
{
    previewPlayer.unload();
    const auto discarded = controller.discardTake (reviewedTake);

    if (discarded.applied || ! followRefusal())
        onShowState (State::idle);
    else if (discarded.refusal.isNotEmpty() && onRefusalShown != nullptr)
        onRefusalShown (discarded.refusal);
}

//==============================================================================
void CaptureReview::chooseStemsFolder()
{
    if (saving)
        return;

    auto initial = lastStemsFolder();

    if (! initial.isDirectory())
        initial = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    chooser = std::make_unique<juce::FileChooser> ("Choose where to save the stems", initial, juce::String());
    chooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [weakThis = juce::WeakReference<CaptureReview> (this), take = reviewedTake] (const juce::FileChooser& chosen)
        {
            if (weakThis == nullptr)
                return;

            const auto folder = chosen.getResult();

            if (folder.isDirectory() && take != 0 && weakThis->reviewedTake == take)
                weakThis->startStemsSave (folder);
        });
}

void CaptureReview::startStemsSave (const juce::File& folder)
{
    if (saving)
        return;

    // The bounce starts where its stems start before the stems are cut to it.
    controller.alignToStemTakes (reviewedTake);

    const auto take = controller.getTake (reviewedTake);

    if (! take.exists())
        return;

    auto plan = controller.planStemUpload (take);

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
    view.setSaveProgress (0.0, true);

    // A cancelled save still winding down is joined first; it stops within one block.
    saveThread.reset();

    saveThread = std::make_unique<StemsSaveThread> (
        std::move (*plan), destination, saveProgress, saveCancel, saveStems,
        [weakThis = juce::WeakReference<CaptureReview> (this), cancel = saveCancel] (const StemZipResult& result)
        {
            juce::MessageManager::callAsync (
                [weakThis, cancel, result]
                {
                    if (weakThis != nullptr && ! cancel->load())
                        weakThis->onStemsSaved (result);
                });
        });

    if (! saveThread->start (saveThreads))
    {
        saveThread.reset();
        onStemsSaved ({ {}, {}, 0, "The save couldn't start." });
    }
}

void CaptureReview::onStemsSaved (const StemZipResult& result)
{
    saving = false;
    view.setSaveProgress (0.0, false);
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

    if (reviewedTake != 0)
        refresh (controller.getTake (reviewedTake));
}
