/*
 * Drives one full session through the capture panel with the fake service answering every upload
 * call, checking each hand-off along the way. The panel moves from arm to recording to review,
 * then plays the preview, then sends with notes, and it is polled after each engine change.
 * `answerUploads` sets the fake service's replies before the panel opens, and `processInput` runs
 * DAW input through the processor to show whether the preview replaced it. A second take is then
 * discarded, and the test checks that nothing is left in the captures folder.
 */
#include "tests/ui/CapturePanelRig.h"
#include "tests/ui/ReviewViewProbe.h"

using State = Model::MixvaneState;

namespace
{
    constexpr const char* presignPath = "/functions/pluginPresignUpload";
    constexpr const char* finalizePath = "/functions/pluginFinalizeUpload";
    constexpr const char* attachPath = "/functions/pluginAttachStems";
    constexpr const char* storagePath = "/storage";

    /** The service as it answers a good upload: presigned addresses on its own storage, version 3. */
    void answerUploads (CapturePanelRig& rig)
    {
        // Presign replies must point back at the fake service, so its base address is captured
        // once and copied into the handler.
        const auto baseUrl = rig.service.getBaseUrl();

        rig.service.setHandler (presignPath,
                                [baseUrl] (const FakeVelmoraService::Request& request)
                                {
                                    // The storage key echoes the path the client asked to presign,
                                    // so each later storage request can be matched to what was
                                    // presigned.
                                    const auto key = request.getBodyJson()["data"]["path"].toString();
                                    return ServiceTest::jsonReply (200, R"({"result":{"uploadURL":")" + baseUrl +
                                                                            storagePath + "?key=" + key +
                                                                            R"(","requiredHeaders":{}}})");
                                });
        // Storage and the two later calls answer the same way every time, so fixed default replies
        // serve them no matter how many requests arrive.
        rig.service.setDefaultReply (storagePath, ServiceTest::jsonReply (200, {}));
        rig.service.setDefaultReply (finalizePath,
                                     ServiceTest::jsonReply (200, R"({"result":{"versionNumber":2,"pending":false}})"));
        rig.service.setDefaultReply (attachPath, ServiceTest::jsonReply (200, R"({"result":{}})"));
    }

    /** A block of the DAW's input at a level the bounce never has, through the processor. */
    juce::AudioBuffer<float> processInput (AudioPluginAudioProcessor& processor)
    {
        // Two channels of one block, filled with -0.75. A bounce recorded at 0.5 or 0.25 never
        // holds that value, so any other output sample means the preview took over.
        juce::AudioBuffer<float> buffer (2, CapturePanelRig::blockFrames);
        buffer.clear();

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), -0.75f, buffer.getNumSamples());

        juce::MidiBuffer midi;
        // The processor overwrites the buffer in place, so the returned buffer is what the host
        // would hear.
        processor.processBlock (buffer, midi);
        return buffer;
    }
} // namespace

TEST (CapturePanelRoad, ArmATakeStopReviewPreviewSendWithNotesThenDiscardTheNext)
{
    CapturePanelRig rig;
    answerUploads (rig);
    auto& processor = *rig.processor;
    processor.prepareToPlay (CapturePanelRig::sampleRate, CapturePanelRig::blockFrames);
    // The processor is prepared before the panel opens, so blocks fed by the rig reach the capture
    // engine at the expected rate.
    auto& panel = rig.openPanel();
    rig.linkTrack (panel, 2);

    // Arm, play three seconds at half scale, Stop.
    panel.toggleArm();
    ASSERT_EQ (panel.getState(), State::armed);
    // 144000 frames of stem, the same three seconds as the bounce at the 48 kHz the review
    // reports.
    rig.addFinishedStem (0, "Drums", 144000);

    // 300 blocks at level 0.5 make the three seconds shown later as "00:03.0".
    for (int block = 0; block < 300; ++block)
        rig.feed (CapturePanelRig::blockFrames, true, 0.5f);

    // The panel only learns the engine state when polled, so the state still reads armed until
    // this poll.
    panel.poll();
    ASSERT_EQ (panel.getState(), State::recording);
    panel.toggleArm();
    // One more block after Stop lets the engine finish the take on its worker, which the message
    // pump then waits for.
    rig.feed (CapturePanelRig::blockFrames, true, 0.5f);
    ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.engine().getState() == CaptureEngine::finished; }));

    panel.poll();
    ASSERT_EQ (panel.getState(), State::review);
    EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getCells()[0].value, "00:03.0");
    // 20 × log10(0.5) ≈ -6.02, shown with one decimal as "-6.0 dBFS".
    EXPECT_EQ (ReviewViewProbe (panel.getReviewView()).getCells()[2].value, "-6.0 dBFS");

    // The bounce bytes are read now, so they can be compared with what storage receives.
    const auto bounce = rig.engine().getResult().file;
    juce::MemoryBlock played;
    ASSERT_TRUE (bounce.loadFileAsData (played));

    // The preview replaces the DAW's input until it is paused.
    panel.playPreview (true);
    auto heard = false;

    // The preview may take a while to start on another thread, so the test retries for up to 20000
    // one-millisecond waits and stops at the first block whose output is not -0.75.
    for (int attempt = 0; attempt < 20000 && ! heard; ++attempt)
    {
        const auto output = processInput (processor);
        heard = output.getSample (0, 0) != -0.75f;

        if (! heard)
            juce::Thread::sleep (1);
    }

    EXPECT_TRUE (heard);
    panel.playPreview (false);
    // After pausing, the very next block must pass the DAW input through unchanged again.
    EXPECT_EQ (processInput (processor).getSample (0, 0), -0.75f);

    panel.sendFromReview ("v2", "Louder vocal");
    ASSERT_EQ (panel.getState(), State::uploading);
    // The upload runs in the background, and only `poll` moves the panel on, so the wait polls
    // each time round.
    ASSERT_TRUE (MessagePump::runUntil (
        [&]
        {
            panel.poll();
            return panel.getState() == State::done;
        }));
    EXPECT_EQ (panel.getResultView().getTitle(), "Uploaded as v2 with 1 stem");
    EXPECT_EQ (panel.getResultView().getMessage(), "Song is up to date in Velmora.\nYour team has been notified.")
        << "the stems went with the version";

    const auto puts = rig.service.getRequests (storagePath);
    // Two storage uploads: the bounce first, then the stems archive, whose name inside is taken
    // from the song, version and stem.
    ASSERT_EQ (puts.size(), 2u);
    EXPECT_EQ (puts[0].body, played) << "the service holds exactly the bounce that was played";
    const std::string zip (static_cast<const char*> (puts[1].body.getData()), puts[1].body.getSize());
    EXPECT_EQ (zip.rfind ("PK\x03\x04", 0), 0u);
    EXPECT_NE (zip.find ("Song v2 stems/Drums"), std::string::npos);
    ASSERT_EQ (rig.service.getRequests (finalizePath).size(), 1u);
    // The notes typed in review travel in the finalize call, not with the stored files.
    EXPECT_EQ (rig.service.getRequests (finalizePath)[0].getBodyJson()["data"]["notes"].toString(), "Louder vocal");

    // Done, then a second take that the user discards leaves nothing in the captures folder.
    panel.getResultView().getButton (0).triggerClick();
    // The Done button returns the panel to idle through the message loop, not at once.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return panel.getState() == State::idle; }));

    panel.toggleArm();
    // The capture id is read right after arming, before the take ends, so its take folder can be
    // checked after the discard.
    const auto secondTake = processor.link.currentCaptureId;
    rig.addFinishedStem (0, "Drums", 48000);
    ASSERT_TRUE (rig.recordArmedTake (48000, 0.25f));
    panel.poll();
    ASSERT_EQ (panel.getState(), State::review);
    const auto secondBounce = rig.engine().getResult().file;

    panel.discardFromReview();
    EXPECT_EQ (panel.getState(), State::idle);
    EXPECT_FALSE (secondBounce.exists());
    EXPECT_FALSE (processor.link.getTakeFolder (secondTake).exists());
    // Both files and folders are counted, so a leftover empty take folder would also fail this
    // check.
    EXPECT_EQ (rig.environment.folders.getCapturesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               0);
}
