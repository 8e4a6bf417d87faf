/*
 * Renders the main page's capture panel in each of its states and saves a picture of the window at
 * three sizes for each. The fixture signs in and links a target. It answers the upload service's
 * calls from `reply`, and its three flags hold, fail or allow each step. Tests then record a take,
 * run an upload or set panel and engine state through the probes before `open` shows the editor.
 * `save` resizes the window and reapplies any per-size changes before each picture, because those
 * changes are made after the resize.
 */
#include "tests/stems/StemTestFiles.h"
#include "tests/support/Snapshot.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/MixvanePanelProbe.h"
#include "tests/support/CaptureEngineProbe.h"

#include <gtest/gtest.h>

namespace
{
    using Editor = AudioPluginAudioProcessorEditor;
    using State = Model::MixvaneState;

    struct WindowSize
    {
        int width, height;
    };

    // Each state is saved once per entry, so every test that calls `save` once writes three
    // pictures.
    constexpr WindowSize sizes[] = { { 720, 480 }, { 760, 600 }, { 1600, 1100 } };

    /** The Mixvane window on its main page with the capture panel in one state, at each size. */
    class CapturePanelSnapshot : public testing::Test
    {
    protected:
        // Runs before any test body, so every test starts signed in, linked and with an existing
        // captures folder.
        CapturePanelSnapshot()
        {
            rig.signIn();
            rig.processor.setTarget (EditorRig::linkedTarget());
            // Stops the controller's timer, so the controller does not run its timed work while
            // the test sets states by hand.
            rig.processor.controller.stopTimer();
            // 48000 is the rate the Recording test's sample count is measured against.
            rig.processor.engine.prepare (48000.0, 2);
            // Created up front because both `recordTake` and `upload` write their files into this
            // folder.
            rig.environment.folders.getCapturesFolder().createDirectory();

            // `path` points at a string literal with static storage, so the lambdas can capture
            // the pointer and still use it after the loop ends.
            for (const auto* path : { "/functions/pluginPresignUpload", "/storage", "/functions/pluginFinalizeUpload",
                                      "/functions/pluginAttachStems" })
                rig.service.setHandler (path, [this, path] (const FakeVelmoraService::Request& request)
                                        { return reply (path, request); });
        }

        // Answers the four routes registered in the constructor. Each flag changes only its own
        // step, and every other case replies 200. The held case is checked before `failPresign`,
        // so holding takes priority when both flags are set.
        FakeVelmoraService::Reply reply (const juce::String& path, const FakeVelmoraService::Request& request)
        {
            if (path == "/functions/pluginPresignUpload")
            {
                // Held until the service stops, so the upload stays on its first step for the whole test.
                if (holdPresign)
                {
                    auto held = ServiceTest::jsonReply (200, R"({"result":{}})");
                    held.hold = std::make_shared<FakeVelmoraService::Hold>();
                    return held;
                }

                if (failPresign)
                    return ServiceTest::jsonReply (
                        503, R"({"error":{"message":"Velmora is busy right now. Try again in a minute."}})");

                // The upload URL points back at this fake service's `/storage` route, carrying the
                // `data.path` the plugin sent. The bounce upload therefore lands on the handler
                // registered above.
                const auto key = request.getBodyJson()["data"]["path"].toString();
                return ServiceTest::jsonReply (200, R"({"result":{"uploadURL":")" + rig.service.getBaseUrl() +
                                                        "/storage?key=" + key + R"(","requiredHeaders":{}}})");
            }

            // Always reports version 8, which matches the "v8" label the requests carry.
            if (path == "/functions/pluginFinalizeUpload")
                return ServiceTest::jsonReply (200, R"({"result":{"versionNumber":8,"trackId":"t2","pending":false}})");

            if (path == "/functions/pluginAttachStems" && failAttach)
                return ServiceTest::jsonReply (500, R"({"error":{"message":"The stems couldn't be attached (500)."}})");

            // `/storage` gets an empty body, and the attach call gets an empty result when
            // `failAttach` is false.
            return ServiceTest::jsonReply (200,
                                           path == "/storage" ? juce::String() : juce::String (R"({"result":{}})"));
        }

        /** A two-second bounce recorded through the engine, as Arm and a take leave it. */
        bool recordTake() { return rig.recordTake (200, 0.7f, 0.03); }

        /** An upload of a small bounce, with two stems when asked, run until the uploader reaches the state. */
        void upload (bool withStems, Uploader::State until)
        {
            const auto folder = rig.environment.folders.getCapturesFolder();
            Uploader::Request request;
            request.file = folder.getChildFile ("bounce.wav");
            // 4800 samples at the 48000 rate prepared above is one tenth of a second, kept small
            // so the upload finishes quickly.
            StemTestFiles::writeStem (request.file, { 2, 24 }, 4800);
            request.target = EditorRig::linkedTarget();
            request.versionLabel = "v8";

            // Two stems are written for real, because an upload run to `done` or to the attach
            // failure reaches the steps that send them.
            if (withStems)
            {
                StemUploadPlan plan;
                const auto take = folder.getChildFile ("Stems 1");
                take.createDirectory();

                for (const auto* name : { "Drums", "Bass" })
                {
                    const auto wav = take.getChildFile (juce::String (name) + ".wav");
                    StemTestFiles::writeStem (wav, { 2, 24 }, 4800);
                    plan.stems.push_back (StemTestFiles::entry (wav, name));
                }

                // Matches the 4800 samples written into each stem file.
                plan.samples = 4800;
                plan.zipName = "Harbour Lights v8 stems";
                plan.zipFile = take.getChildFile ("Harbour Lights v8 stems.zip");
                request.stems = plan;
            }

            rig.processor.uploader.start (request);
            // A failed `ASSERT_TRUE` here returns only from `upload`, and the calling test
            // continues to its own checks.
            ASSERT_TRUE (MessagePump::runUntil ([&] { return rig.processor.uploader.getState() == until; }));
        }

        // The editor is opened after any take or upload, so the panel takes its state from
        // whatever the processor already holds.
        Editor& open()
        {
            auto& editor = rig.open();
            // Waits for the account and for the linked project's two tracks, so the header and
            // track card are filled in before any picture. `EXPECT_TRUE` lets the test go on after
            // a timeout.
            EXPECT_TRUE (MessagePump::runUntil (
                [&] { return editor.getAccount().isKnown() && editor.getProject().tracks.size() == 2; }));
            return editor;
        }

        /** Saves the window at each size; prepare runs after every resize, for what a poll would change. */
        void save (Editor& editor, const juce::String& state,
                   const std::function<void (MixvanePanelProbe&)>& prepare = {})
        {
            for (const auto& size : sizes)
            {
                // Per-size changes go after the resize so that layout or a repaint cannot undo
                // them before the picture.
                editor.setSize (size.width, size.height);

                if (prepare != nullptr)
                {
                    MixvanePanelProbe panel (editor.getCapturePanel());
                    prepare (panel);
                }

                // File names take the form "mixvane-capture-<state>-<width>x<height>", for example
                // "mixvane-capture-0-idle-720x480".
                Snapshot::save (editor, "mixvane-capture-" + state + "-" + juce::String (size.width) + "x" +
                                            juce::String (size.height));
            }
        }

        // The held presign must outlast opening the editor on a busy machine.
        EditorRig rig { EditorRig::answerTimeoutMilliseconds };
        // Set by Uploading to keep the upload on its first step. The reply carries a `Hold`
        // object.
        bool holdPresign = false;
        // Set by FailedWithoutStems to make the first step answer 503.
        bool failPresign = false;
        // Set by FailedWithItsStems, so the bounce uploads and finalizes and then the stems call
        // answers 500.
        bool failAttach = false;
    };
} // namespace

TEST_F (CapturePanelSnapshot, Idle)
{
    auto& editor = open();
    EXPECT_EQ (editor.getCapturePanel().getState(), State::idle);
    save (editor, "0-idle");
}

TEST_F (CapturePanelSnapshot, IdleWithAutomaticSending)
{
    // Set before `open`, so the editor builds the idle panel with automatic sending already on.
    rig.processor.autoSend = true;
    auto& editor = open();
    save (editor, "0-idle-automatic");
}

TEST_F (CapturePanelSnapshot, ArmedWithItsRing)
{
    auto& editor = open();
    editor.getCapturePanel().toggleArm();
    ASSERT_EQ (editor.getCapturePanel().getState(), State::armed);
    // A fixed pulse value freezes the arm ring's animation at one point, so the pictures do not
    // depend on timing.
    save (editor, "1-armed", [] (MixvanePanelProbe& panel) { panel.getArmButton().setPulse (0.35f); });
    // Puts the engine back to idle before the fixture is torn down.
    CaptureEngineProbe::setState (rig.processor.engine, CaptureEngine::idle);
}

TEST_F (CapturePanelSnapshot, Recording)
{
    auto& editor = open();
    auto& engine = rig.processor.engine;
    CaptureEngineProbe::setState (engine, CaptureEngine::capturing);
    // 48000 × 83 + 24000 = 4,008,000 samples, which is 83.5 s at 48 kHz. That gives the timer a
    // minutes-and-seconds figure with a half second.
    CaptureEngineProbe::setSamplesPushed (engine, 48000 * 83 + 24000);
    // The panel is set to recording directly, and the engine's state above supplies the figures it
    // shows.
    editor.getCapturePanel().setState (State::recording);

    save (editor, "2-recording",
          [] (MixvanePanelProbe& panel)
          {
              // Channels 0 and 1 get different levels, so both meter bars show and differ in the
              // picture.
              panel.getMeter().levels[0] = 0.5f;
              panel.getMeter().levels[1] = 0.95f;
          });

    CaptureEngineProbe::setState (engine, CaptureEngine::idle);
}

TEST_F (CapturePanelSnapshot, Review)
{
    // The take is recorded before `open`, so the editor shows the review state as soon as it
    // opens.
    ASSERT_TRUE (recordTake());
    auto& editor = open();
    ASSERT_EQ (editor.getCapturePanel().getState(), State::review);
    save (editor, "3-review");
}

TEST_F (CapturePanelSnapshot, ReviewWithStemsAndNotes)
{
    ASSERT_TRUE (recordTake());
    auto& editor = open();
    ASSERT_EQ (editor.getCapturePanel().getState(), State::review);

    // The stems switch, the hint and the notes text are all set through the probe after each
    // resize, in place of a real stem export.
    save (editor, "3-review-stems",
          [] (MixvanePanelProbe& panel)
          {
              auto& review = panel.getReviewView();
              review.setSaveStemsVisible (true);
              review.setHint ("3 stems: Drums, Bass, Lead Vocal");
              review.getNotesEditor().setText ("Louder vocal in the last chorus");
          });
}

TEST_F (CapturePanelSnapshot, ReviewOfATakeThatLostAudio)
{
    ASSERT_TRUE (recordTake());
    auto& editor = open();
    ASSERT_EQ (editor.getCapturePanel().getState(), State::review);

    // A long hint: the bounce and a stem lost audio.
    save (editor, "3-review-lost-audio",
          [] (MixvanePanelProbe& panel)
          {
              panel.getReviewView().setSaveStemsVisible (true);
              panel.getReviewView().setHint (
                  "Audio was lost while recording: 2.0 s of the bounce, 0.5 s of the stem Lead Vocal");
          });

    // A stem whose track couldn't write its file.
    save (editor, "3-review-missing-stem",
          [] (MixvanePanelProbe& panel)
          {
              panel.getReviewView().setSaveStemsVisible (true);
              panel.getReviewView().setHint (
                  "Audio was lost while recording: the stem Lead Vocal couldn't be written to disk");
          });
}

TEST_F (CapturePanelSnapshot, ReviewOfATakeCutShortByAPause)
{
    ASSERT_TRUE (recordTake());
    auto& editor = open();
    ASSERT_EQ (editor.getCapturePanel().getState(), State::review);

    // The longest figures: a pause of ten seconds or more, and a recording past ten minutes.
    save (editor, "3-review-cut-short",
          [] (MixvanePanelProbe& panel)
          {
              panel.getReviewView().setSaveStemsVisible (true);
              panel.getReviewView().setHint (
                  "The DAW paused for 10.0 s during the export and the recording stopped at 12:34: export again");
          });
}

// Starts the upload before the editor opens, with a held presign. The upload never gets past its
// first step, so the bounce holds only "RIFF" and the stem files are never written.
TEST_F (CapturePanelSnapshot, Uploading)
{
    holdPresign = true;

    const auto folder = rig.environment.folders.getCapturesFolder();
    Uploader::Request request;
    request.file = folder.getChildFile ("bounce.wav");
    request.file.replaceWithText ("RIFF");
    request.target = EditorRig::linkedTarget();
    request.versionLabel = "v8";
    StemUploadPlan plan;
    plan.stems.push_back (StemTestFiles::entry (folder.getChildFile ("a.wav"), "Drums"));
    plan.stems.push_back (StemTestFiles::entry (folder.getChildFile ("b.wav"), "Bass"));
    request.stems = plan;
    rig.processor.uploader.start (request);

    auto& editor = open();
    // The panel picks up the uploader's running state on open.
    ASSERT_EQ (editor.getCapturePanel().getState(), State::uploading);

    // Each progress value (0, 0.37 and 1.0) is saved at all three sizes, for nine pictures.
    for (const auto percent : { 0, 37, 100 })
        save (editor, "4-uploading-" + juce::String (percent),
              [percent] (MixvanePanelProbe& panel) { panel.getResultView().setProgress (percent / 100.0); });
}

TEST_F (CapturePanelSnapshot, Done)
{
    // Runs the upload to completion before opening, so the panel opens on `done` with the finalize
    // reply's version.
    upload (true, Uploader::done);
    auto& editor = open();
    ASSERT_EQ (editor.getCapturePanel().getState(), State::done);
    save (editor, "5-done");

    // An outcome that names the stem the version went without.
    save (editor, "5-done-missing-stem",
          [] (MixvanePanelProbe& panel)
          {
              // Replaces the outcome text after each resize, showing a message the fake service's
              // replies do not produce.
              panel.getResultView().setState (ResultView::done, "Uploaded as v8 with 1 stem, without Lead Vocal",
                                              "Harbour Lights is up to date in Velmora.\nYour team has been notified.");
          });
}

TEST_F (CapturePanelSnapshot, FailedWithoutStems)
{
    failPresign = true;
    // The presign answers 503, so the upload fails on its first step and never sends the bounce.
    upload (false, Uploader::failed);
    auto& editor = open();
    ASSERT_EQ (editor.getCapturePanel().getState(), State::failed);
    save (editor, "6-failed");
}

TEST_F (CapturePanelSnapshot, FailedWithItsStems)
{
    failAttach = true;
    // The bounce uploads and finalizes, and then the stems call fails. The failure therefore comes
    // after a version exists.
    upload (true, Uploader::failed);
    auto& editor = open();
    ASSERT_EQ (editor.getCapturePanel().getState(), State::failed);
    save (editor, "6-failed-stems");
}
