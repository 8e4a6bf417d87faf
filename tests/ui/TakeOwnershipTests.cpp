/*
 * Tests who owns a finished take when the capture panel, the capture controller and the uploader
 * of one processor disagree about it. The fixture scripts the fake service's answers or holds them
 * on a shared hold, and nothing moves on its own: the controller acts only when a test calls its
 * timerCallback, and the panel only when a test polls it. Each test drives the three into a gap,
 * such as an automatic upload already started but not yet seen by the panel, or a failed upload
 * waiting for its retry. It then acts there and checks the uploader's request, the engine's state,
 * the files and the export log.
 */
#include "mixvane/core/ExportLog.h"
#include "mixvane/ui/CaptureTexts.h"
#include "tests/ui/CapturePanelRig.h"
#include "tests/ui/ReviewViewProbe.h"

using State = Model::MixvaneState;

namespace
{
    // Functions and storage paths on the fake service; the presign answer points its upload URL
    // back at storagePath on that same service.
    constexpr const char* presignPath = "/functions/pluginPresignUpload";
    constexpr const char* finalizePath = "/functions/pluginFinalizeUpload";
    constexpr const char* storagePath = "/storage";

    /** A block of constant input through the processor; whether what came out was that input. */
    bool outputIsInput (AudioPluginAudioProcessor& processor)
    {
        juce::AudioBuffer<float> buffer (2, CapturePanelRig::blockFrames);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), -0.75f, buffer.getNumSamples());

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        // Only the first sample of channel 0 is compared: a playing preview that replaces the
        // output makes it differ from the constant -0.75, and the tests wait on exactly that
        // change.
        return buffer.getSample (0, 0) == -0.75f;
    }
} // namespace

/** The panel, the controller and the uploader of one processor, with the fake service's answers held or
    scripted and the controller ticking only when a test says so, so each gap between the three can be
    entered and held.
*/
class TakeOwnership : public testing::Test
{
protected:
    // Held answers are released before anything is torn down, so a request still waiting on the
    // hold can return; the panel goes before the processor it was opened on, and the processor's
    // own teardown writes to the export log.
    ~TakeOwnership() override
    {
        releaseAnswers();
        rig.panel.reset();
        rig.processor.reset();
    }

    /** Presign answers wait until the test releases them, so the uploader stays in its first step. */
    void holdPresign()
    {
        // Each presign answer is built as usual and then tied to the shared hold, so every presign
        // request waits until releaseAnswers.
        rig.service.setHandler (presignPath,
                                [this] (const FakeVelmoraService::Request& request)
                                {
                                    auto held = presignAnswer (request);
                                    held.hold = answersHeld;
                                    return held;
                                });
    }

    void releaseAnswers() { answersHeld->release(); }

    /** The service as it answers a good upload: storage on itself, version 5. */
    void answerUploads()
    {
        // Presign goes through a handler, not a fixed reply, because its upload URL depends on the
        // path in each request.
        rig.service.setHandler (presignPath, [this] (const FakeVelmoraService::Request& request)
                                { return presignAnswer (request); });
        rig.service.setDefaultReply (storagePath, ServiceTest::jsonReply (200, {}));
        // Finalize reports version 5 and not pending, which is the version the panel's onUploaded
        // receives.
        rig.service.setDefaultReply (finalizePath,
                                     ServiceTest::jsonReply (200, R"({"result":{"versionNumber":5,"pending":false}})"));
        rig.service.setDefaultReply ("/functions/pluginAttachStems", ServiceTest::jsonReply (200, R"({"result":{}})"));
    }

    FakeVelmoraService::Reply presignAnswer (const FakeVelmoraService::Request& request) const
    {
        // The key is the path the uploader sent in data.path; for a path "a/b.wav" the URL is the
        // base URL + "/storage?key=a/b.wav", so the storage request lands on the default storage
        // reply.
        const auto key = request.getBodyJson()["data"]["path"].toString();
        return ServiceTest::jsonReply (200, R"({"result":{"uploadURL":")" + rig.service.getBaseUrl() + storagePath +
                                                "?key=" + key + R"(","requiredHeaders":{}}})");
    }

    /** Automatic sending on, the panel open on the linked track "Song". */
    MixvanePanelProbe& openWithAutoSend()
    {
        rig.processor->autoSend = true;
        auto& panel = rig.openPanel();
        rig.linkTrack (panel, 2);
        return panel;
    }

    /** A take with one stem in review, then the controller's tick that sends it automatically; the panel
        has not polled since, so it still shows the review.
    */
    void enterGapAfterAutomaticSend (MixvanePanelProbe& panel)
    {
        // The bounce and the capture id are kept before the controller acts, so later checks can
        // still find the file and the take folder once the engine or the controller has moved on.
        ASSERT_TRUE (rig.reviewTakeWithStem (96000));
        reviewedBounce = rig.engine().getResult().file;
        reviewedTake = rig.processor->link.currentCaptureId;
        ASSERT_NE (reviewedTake, 0);

        // One tick is enough for the controller to take the reviewed take and start its automatic
        // upload; the panel is not polled here.
        rig.controller().timerCallback();

        // The presign answer is held, so the upload stays busy in its first step for as long as
        // the test needs.
        ASSERT_TRUE (rig.uploader().isBusy());
        ASSERT_TRUE (rig.uploader().getRequest().automatic);
        ASSERT_EQ (panel.getState(), State::review);
    }

    /** The first automatic upload failed with a server error and waits for its retry; the panel, which
        saw the capture leave, is idle. The upload starts and fails between two of the panel's polls, so
        its timer is held for that gap, however long the machine takes over the upload.
    */
    void enterRetryWait (MixvanePanelProbe& panel)
    {
        // A 503 on presign makes the first automatic upload fail in the way that waits for a
        // retry.
        rig.service.setDefaultReply (presignPath, ServiceTest::jsonReply (503, R"({"error":{"message":"Busy."}})"));
        ASSERT_TRUE (rig.reviewTakeWithStem (96000));
        failedBounce = rig.engine().getResult().file;
        // With the panel's timer stopped, only the explicit poll below can move the panel, however
        // long the failing upload takes.
        panel.stopTimer();
        rig.controller().timerCallback();
        ASSERT_TRUE (MessagePump::runUntil ([this] { return rig.uploader().getState() == Uploader::failed; }));
        // A second tick lets the controller see the failure; the poll then shows the panel idle
        // while the uploader still holds the failed bounce.
        rig.controller().timerCallback();
        panel.poll();
        ASSERT_EQ (panel.getState(), State::idle);
        ASSERT_EQ (rig.uploader().getRequest().file, failedBounce);
    }

    /** A second take reaches review while the retry still waits. */
    void reviewSecondTakeWhileRetryWaits()
    {
        ASSERT_TRUE (rig.reviewTakeWithStem (96000));
        ASSERT_EQ (rig.uploader().getState(), Uploader::failed);
        // reviewedBounce now names the second take; failedBounce keeps the first.
        reviewedBounce = rig.engine().getResult().file;
    }

    CapturePanelRig rig;
    // A single hold shared by every held answer: one release frees them all.
    std::shared_ptr<FakeVelmoraService::Hold> answersHeld = std::make_shared<FakeVelmoraService::Hold>();
    juce::File reviewedBounce, failedBounce;
    // Zero stands for no take.
    juce::int64 reviewedTake = 0;
};

//==============================================================================
TEST_F (TakeOwnership, SendInTheGapAfterAnAutomaticSendFollowsThatUpload)
{
    holdPresign();
    auto& panel = openWithAutoSend();
    ASSERT_NO_FATAL_FAILURE (enterGapAfterAutomaticSend (panel));

    // The panel joins the running automatic upload instead of starting its own: the request keeps
    // its automatic flag and empty notes, so "Louder" is not applied, and it keeps its one stem.
    panel.sendFromReview ("v2", "Louder");

    EXPECT_EQ (panel.getState(), State::uploading);
    EXPECT_TRUE (rig.uploader().getRequest().automatic) << "the automatic upload was replaced";
    EXPECT_EQ (rig.uploader().getRequest().notes, "");
    ASSERT_TRUE (rig.uploader().getRequest().stems.has_value()) << "the upload lost its stems";
    EXPECT_EQ (rig.uploader().getRequest().stems->stems.size(), 1u);
}

TEST_F (TakeOwnership, DiscardInTheGapAfterAnAutomaticSendStopsAndDiscardsThatUpload)
{
    holdPresign();
    auto& panel = openWithAutoSend();
    ASSERT_NO_FATAL_FAILURE (enterGapAfterAutomaticSend (panel));

    // Discarding in the gap must stop the upload as well as delete the bounce and the take's
    // folder.
    panel.discardFromReview();

    EXPECT_EQ (panel.getState(), State::idle);
    EXPECT_FALSE (rig.uploader().isBusy()) << "the upload went on after the user discarded its bounce";
    EXPECT_FALSE (reviewedBounce.exists());
    EXPECT_FALSE (rig.processor->link.getTakeFolder (reviewedTake).exists());
}

TEST_F (TakeOwnership, SendWhileAnAutomaticRetryWaitsKeepsTheFailedUpload)
{
    auto& panel = openWithAutoSend();
    ASSERT_NO_FATAL_FAILURE (enterRetryWait (panel));
    ASSERT_NO_FATAL_FAILURE (reviewSecondTakeWhileRetryWaits());

    // The failed upload goes first: the send neither replaces it nor frees the engine's finished
    // take.
    panel.sendFromReview ("v2", {});

    EXPECT_EQ (rig.uploader().getState(), Uploader::failed) << "the failed upload waiting for its retry was dropped";
    EXPECT_EQ (rig.uploader().getRequest().file, failedBounce);
    EXPECT_EQ (panel.getState(), State::failed) << "the panel shows the upload that goes first";
    EXPECT_EQ (rig.engine().getState(), CaptureEngine::finished) << "the user's take stays for its review";
}

TEST_F (TakeOwnership, SendOfABounceTheControllerQueuedIsRefused)
{
    auto& panel = openWithAutoSend();
    ASSERT_NO_FATAL_FAILURE (enterRetryWait (panel));
    ASSERT_NO_FATAL_FAILURE (reviewSecondTakeWhileRetryWaits());

    // The controller takes the take out of the engine to send after the retry; the review has not polled.
    rig.controller().timerCallback();
    ASSERT_EQ (rig.controller().getWaitingBounceCount(), 1);

    // Sending a take that is already queued would send it twice, so the queue count stays at one.
    panel.sendFromReview ("v2", {});

    EXPECT_EQ (rig.uploader().getState(), Uploader::failed) << "a queued bounce was sent a second time";
    EXPECT_EQ (rig.uploader().getRequest().file, failedBounce);
    EXPECT_EQ (rig.controller().getWaitingBounceCount(), 1);
    EXPECT_EQ (panel.getState(), State::failed) << "the panel shows the upload that goes first";
}

TEST_F (TakeOwnership, AnExportThatFailsWhileIdleIsShownLoggedAndArmedAgain)
{
    auto& panel = openWithAutoSend();
    // With automatic sending on, one tick arms the engine.
    rig.controller().timerCallback();
    ASSERT_TRUE (rig.engine().isAutoArmed());

    // The captures folder is gone and a file has its name: the export cannot be written.
    ASSERT_TRUE (rig.failAnExportOnABlockedCapturesFolder());
    auto captures = rig.environment.folders.getCapturesFolder();
    const auto error = rig.engine().getResult().error;
    ASSERT_TRUE (error.isNotEmpty());

    // The file that took the folder's name is removed, so the next export can be written again.
    captures.deleteFile();
    // This tick picks up the failed export: the engine returns to idle, stays auto-armed, and the
    // error goes to both the log and the panel.
    rig.controller().timerCallback();

    EXPECT_EQ (rig.engine().getState(), CaptureEngine::idle);
    EXPECT_TRUE (rig.engine().isAutoArmed()) << "automatic sending stopped for good";
    EXPECT_TRUE (rig.exportLog().contains ("the bounce couldn't be saved: " + error));

    panel.poll();
    EXPECT_EQ (panel.getState(), State::idle);
    EXPECT_EQ (panel.getTitle(), "The bounce couldn't be saved");
    EXPECT_EQ (panel.getHint(), error);
}

TEST_F (TakeOwnership, AManualSendFreesTheEngineOnceItsUploadIsDoneWithoutAWindow)
{
    answerUploads();
    auto& panel = rig.openPanel();
    rig.linkTrack (panel, 2);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    panel.sendFromReview ("v2", {});
    ASSERT_EQ (panel.getState(), State::uploading);

    // The panel is destroyed while the upload runs, so only the controller's tick can free the
    // engine once the uploader reports done.
    rig.panel.reset();
    ASSERT_TRUE (MessagePump::runUntil ([this] { return rig.uploader().getState() == Uploader::done; }, 20000));
    rig.controller().timerCallback();

    EXPECT_EQ (rig.engine().getState(), CaptureEngine::idle)
        << "the sent capture keeps the engine from the next export";
}

TEST_F (TakeOwnership, ArmWhileAFinishedCaptureWaitsGoesToItsReview)
{
    auto& panel = rig.openPanel();
    rig.linkTrack (panel, 2);

    // Armed by the controller, not the panel: the capture ends between two idle polls.
    rig.engine().arm();
    ASSERT_TRUE (rig.recordArmedTake (48000, 0.5f));
    const auto finished = rig.engine().getResult();
    ASSERT_EQ (panel.getState(), State::idle);

    // Arm on an idle panel with a finished capture waiting opens its review instead of starting a
    // new take, so currentCaptureId stays 0.
    panel.toggleArm();

    EXPECT_EQ (panel.getState(), State::review);
    EXPECT_EQ (rig.engine().getState(), CaptureEngine::finished);
    EXPECT_EQ (rig.processor->link.currentCaptureId, 0) << "Arm made a new take over the finished capture";
    EXPECT_TRUE (finished.file.existsAsFile());
}

TEST_F (TakeOwnership, BackToBackUploadsReportEveryVersion)
{
    answerUploads();
    auto attach = ServiceTest::jsonReply (200, R"({"result":{}})");
    // Holding the attach answer stops the first upload at attachingStems, after its version has
    // arrived.
    attach.hold = answersHeld;
    rig.service.setDefaultReply ("/functions/pluginAttachStems", attach);

    auto& panel = openWithAutoSend();
    std::vector<int> reported;
    panel.onUploaded = [&] (int version, const juce::String&) { reported.push_back (version); };

    // The first version arrives while its stems still travel, and the panel reports it.
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    rig.controller().timerCallback();
    panel.poll();
    ASSERT_EQ (panel.getState(), State::uploading);
    ASSERT_TRUE (
        MessagePump::runUntil ([this] { return rig.uploader().getState() == Uploader::attachingStems; }, 20000));
    panel.poll();
    ASSERT_EQ (reported.size(), 1u);

    releaseAnswers();
    ASSERT_TRUE (MessagePump::runUntil ([this] { return rig.uploader().getState() == Uploader::done; }, 20000));

    // The controller starts the next bounce in the tick that sees the first done, before the panel polls.
    Uploader::Request next;
    next.file = rig.environment.folders.getCapturesFolder().getChildFile ("next.wav");
    // A small file is enough here, because the fake storage answers 200 to whatever is sent.
    next.file.replaceWithText ("RIFF");
    next.target = { "a1", "p1", "t1", "Artist", "Project", "Song", "" };
    next.automatic = true;
    rig.uploader().start (next);
    // The panel polls while the second upload runs and again once it is done; both versions must
    // be counted, each once.
    panel.poll();
    ASSERT_TRUE (MessagePump::runUntil ([this] { return rig.uploader().getState() == Uploader::done; }, 20000));
    panel.poll();

    EXPECT_EQ (reported.size(), 2u) << "a version that arrived was never reported";
}

TEST_F (TakeOwnership, ClosingTheWindowWhileThePreviewPlaysGivesTheInputBack)
{
    auto& processor = *rig.processor;
    // Preparing the processor lets processBlock run in outputIsInput.
    processor.prepareToPlay (CapturePanelRig::sampleRate, CapturePanelRig::blockFrames);
    auto& panel = rig.openPanel();
    rig.linkTrack (panel, 2);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));

    panel.playPreview (true);
    // Waits until the preview actually replaces the output, so the check after closing the panel
    // means something.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return ! outputIsInput (processor); }, 20000));

    rig.panel.reset();

    EXPECT_TRUE (outputIsInput (processor)) << "the preview still replaces the output";
}

TEST_F (TakeOwnership, LeavingReviewDoesNotWaitForAStalledStemsSave)
{
    auto& panel = rig.openPanel();
    rig.linkTrack (panel, 2);
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));

    // A manual-reset event that keeps the save stalled until the test signals it.
    juce::WaitableEvent destinationAnswers { true };
    rig.stallSaveUntil (destinationAnswers);

    panel.startStemsSave (rig.environment.folders.getProductDataFolder());
    ASSERT_TRUE (rig.saveStarted.wait (20000));

    // Leaving review must return at once; saveReturned still false proves the save was still
    // blocked when it did.
    panel.setState (State::idle);

    EXPECT_FALSE (rig.saveReturned.load()) << "leaving the review waited for the stalled save";
    // The stalled save is released and awaited so no thread is left blocked when the fixture is
    // torn down.
    destinationAnswers.signal();
    EXPECT_TRUE (MessagePump::runUntil ([this] { return rig.saveReturned.load(); }, 20000));
}

TEST_F (TakeOwnership, RemovalNamesTheUploadWaitingForItsRetry)
{
    auto& panel = openWithAutoSend();
    ASSERT_NO_FATAL_FAILURE (enterRetryWait (panel));

    // The panel goes first, then the processor, while the retry still waits; that teardown must
    // name the failed bounce in the log.
    rig.panel.reset();
    rig.processor.reset();

    EXPECT_TRUE (rig.exportLog().contains ("not sent (the plug-in was removed): the bounce stays in " +
                                           failedBounce.getFullPathName()));
}

TEST_F (TakeOwnership, AGivenUpUploadIsNamedAlsoWhenAutomaticSendingWasTurnedOff)
{
    // A 403 gives the upload up rather than retrying it.
    rig.service.setDefaultReply (presignPath, ServiceTest::jsonReply (403, R"({"error":{"message":"Refused."}})"));
    openWithAutoSend();
    ASSERT_TRUE (rig.reviewTakeWithStem (96000));
    const auto bounce = rig.engine().getResult().file;
    rig.controller().timerCallback();
    ASSERT_TRUE (MessagePump::runUntil ([this] { return rig.uploader().getState() == Uploader::failed; }));

    // Even with automatic sending turned off, the tick still reports the given-up upload with the
    // service's message.
    rig.processor->autoSend = false;
    rig.controller().timerCallback();

    EXPECT_TRUE (rig.exportLog().contains ("not sent (Refused.): the bounce stays in " + bounce.getFullPathName()));
}

TEST_F (TakeOwnership, TheReviewShowsTheFiguresOfTheBounceTrimmedToItsStems)
{
    auto& panel = rig.openPanel();
    rig.linkTrack (panel, 2);
    panel.toggleArm();
    const auto take = rig.processor->link.currentCaptureId;
    ASSERT_NE (take, 0);

    // Two seconds of playback that carry the host's position, so the bounce's timeline is complete.
    juce::AudioBuffer<float> buffer (2, CapturePanelRig::blockFrames);

    // 96000 frames of a half-scale sine, 0.05 radians per frame, one block at a time, each block
    // carrying its position in seconds and in frames.
    for (juce::int64 position = 0; position < 96000; position += CapturePanelRig::blockFrames)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < CapturePanelRig::blockFrames; ++frame)
                buffer.setSample (channel, frame, 0.5f * (float) std::sin ((double) (position + frame) * 0.05));

        rig.environment.clock.advance (10.0);
        rig.engine().process (buffer, true, false, (double) position / CapturePanelRig::sampleRate, position,
                              std::numeric_limits<double>::quiet_NaN(), 0.0);
    }

    // A block that is not playing ends the capture.
    rig.feed (CapturePanelRig::blockFrames, false, 0.0f);
    ASSERT_TRUE (MessagePump::runUntil ([this] { return rig.engine().getState() == CaptureEngine::finished; }));
    const auto samples = rig.engine().getResult().samples;
    ASSERT_TRUE (rig.engine().getResult().timelineComplete);

    // The stem started a tenth of a second after the bounce.
    publishStemSlot (rig.processor->link.getView()->slots[0], 1000, rig.environment.clock.currentTimeMillis(), take,
                     "Drums", linkSlotDone, samples - 4800, (int) CapturePanelRig::sampleRate, 4800);
    panel.poll();
    ASSERT_EQ (panel.getState(), State::review);
    ASSERT_EQ (ReviewViewProbe (panel.getReviewView()).getCells()[0].value, CaptureTexts::formatDuration (2.0));

    // Aligning trims the engine's result to the stem's span; with 96000 samples that leaves 91200,
    // or 1.9 seconds at 48000, which the next poll shows.
    ASSERT_TRUE (rig.controller().alignToStemTakes (rig.controller().getEngineTakeId()).applied);
    ASSERT_EQ (rig.engine().getResult().samples, samples - 4800);
    panel.poll();

    EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getCells()[0].value,
               CaptureTexts::formatDuration ((double) (samples - 4800) / CapturePanelRig::sampleRate));
}
