#pragma once

#include "mixvane/core/MixvaneController.h"
#include "mixvane/core/PreviewPlayer.h"
#include "mixvane/stems/StemZipEstimate.h"
#include "mixvane/ui/MixvaneState.h"
#include "mixvane/ui/ReviewView.h"
#include "mixvane/ui/StemsSaveThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** The review of one finished take in the capture panel: its figures, the preview, the stems line and
    hint, Send, Discard and Save Stems. It fills the panel's ReviewView and answers its callbacks, naming
    the take it reviews in every command; where the panel goes after a command is the panel's model's.
*/
class CaptureReview final
{
public:
    using State = Model::MixvaneState;

    CaptureReview (ReviewView& view, PreviewPlayer& previewPlayer, MixvaneController& controller,
                   StemsSaveThreads& saveThreads);

    /** Stops the preview and cancels a stems save that still runs. */
    ~CaptureReview();

    /** Asks the panel to show another state: after a Send, a Discard, or one the take moved past. */
    std::function<void (State)> onShowState;

    /** Where the panel goes after a refused command, from the controller's takes now; nothing to stay. */
    std::function<std::optional<State> (const juce::File& reviewedBounce)> afterRefusal;

    /** Says why a command was refused, in the state the panel went to after it. */
    std::function<void (const juce::String& why)> onRefusalShown;

    /** The review of the take begins: its link take ends, the preview loads, the card is filled. */
    void begin (const MixvaneTake& take);

    /** The review ends: the preview stops and a stems save still running is cancelled. */
    void end();

    /** The tile and the Send button; the track's version count may come after the review began. */
    void showVersion (const juce::String& badge, const juce::String& sendText);

    /** A poll in review, with the take as it is now. */
    void refresh (const MixvaneTake& take);

    void playPreview (bool play);
    void send (const juce::String& notes);
    void discard();
    void chooseStemsFolder();
    void startStemsSave (const juce::File& folder);

    bool isSaving() const noexcept { return saving; }
    juce::int64 getTake() const noexcept { return reviewedTake; }

    /** Writes the stems into a folder; saveStemFilesToFolder unless a test puts its own in. */
    StemsSaveThread::SaveFunction saveStems;

    /** Shows the saved stems' folder in the system's file browser; tests put their own in. */
    std::function<void (const juce::File&)> revealFolder;

    /** How long a stems save's outcome stays in the review's hint line. */
    static constexpr juce::uint32 saveResultMs = 6000;

    /** How long a reason why the controller held a capture back replaces the hints. */
    static constexpr juce::uint32 blockedReasonMs = 60000;

private:
    void stopEndedPreview();
    bool followRefusal();
    void cancelSave();
    juce::String stemsLine (const MixvaneTake& take, const juce::StringArray& names);
    void onStemsSaved (const StemZipResult& result);

    ReviewView& view;
    PreviewPlayer& previewPlayer;
    MixvaneController& controller;
    StemsSaveThreads& saveThreads;

    // The take under review, its bounce and its length when the figures were shown; 0 when none.
    juce::int64 reviewedTake = 0;
    juce::File reviewedBounce;
    juce::int64 reviewedSamples = 0;

    bool previewPlaying = false;
    juce::String stemsKey;
    StemZipEstimate stemsEstimate;
    std::unique_ptr<juce::FileChooser> chooser;
    bool saving = false;
    std::shared_ptr<std::atomic<double>> saveProgress = std::make_shared<std::atomic<double>> (0.0);
    std::shared_ptr<std::atomic<bool>> saveCancel = std::make_shared<std::atomic<bool>> (false);
    juce::String saveResultText;
    juce::uint32 saveResultUntil = 0;

    // Last, so that it goes first: the save is cancelled before anything it reports to goes.
    std::unique_ptr<StemsSaveThread> saveThread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CaptureReview)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureReview)
};
