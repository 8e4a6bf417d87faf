#pragma once

#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/core/ExportLog.h"
#include "mixvane/stems/StemFolderSave.h"
#include "shared/link/LanecastLink.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/stems/StemTestFiles.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PublishedStemSlot.h"
#include "tests/support/SignedInSession.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/MixvanePanelProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

/** A capture panel on a real processor's engine, preview, uploader, link and controller, with the fake
    service on 127.0.0.1 and a fake clock. The controller's own timer is stopped so that only the test
    decides when it ticks; the panel polls when a test calls it and on its own timer, which a test stops
    to hold the panel between two polls.
*/
class CapturePanelRig
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockFrames = 480;

    CapturePanelRig()
    {
        processor->controller.stopTimer();
        processor->session =
            SignedInSession().withIdTokenUntil (environment.clock.currentTimeMillis() + SignedInSession::anHour);
        processor->engine.prepare (sampleRate, 2);
        environment.folders.getCapturesFolder().createDirectory();
        processor->link.heartbeat();
    }

    ~CapturePanelRig()
    {
        probe.reset();
        panel.reset();
        processor.reset();
        MessagePump::run (10);
    }

    MixvanePanelProbe& openPanel()
    {
        auto& p = *processor;
        probe.reset();
        panel =
            std::make_unique<MixvanePanel> (p.engine, p.preview, p.uploader, p.autoSend, p.controller, p.stemsSaves);
        probe = std::make_unique<MixvanePanelProbe> (*panel);
        panel->setBounds (0, 0, 712, 332);
        probe->revealFolder = [this] (const juce::File& folder) { revealed.add (folder); };
        return *probe;
    }

    CaptureEngine& engine() { return processor->engine; }
    MixvaneController& controller() { return processor->controller; }
    Uploader& uploader() { return processor->uploader; }

    juce::String exportLog() const
    {
        return ExportLog::getFile (environment.folders.getProductDataFolder()).loadFileAsString();
    }

    /** As the editor links the track "Song": the processor's target, then the panel's figures. */
    void linkTrack (MixvanePanelProbe& capturePanel, int nextVersion)
    {
        const TrackTarget song { "a1", "p1", "t1", "Artist", "Project", "Song", "" };
        processor->setTarget (song);
        capturePanel.setTarget (song, nextVersion, 0);
    }

    /** Real-time blocks of a sine at the level, then one silent block that is not playing, so the
        capture that Arm started ends; waits for the writer to finish it.
    */
    bool recordArmedTake (juce::int64 frames, float level)
    {
        for (juce::int64 done = 0; done < frames; done += blockFrames)
            feed (blockFrames, true, level);

        feed (blockFrames, false, 0.0f);
        return MessagePump::runUntil ([this] { return engine().getState() == CaptureEngine::finished; });
    }

    void feed (int frames, bool playing, float level)
    {
        juce::AudioBuffer<float> buffer (2, frames);

        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < frames; ++frame)
                buffer.setSample (channel, frame, level * (float) std::sin ((double) (framesFed + frame) * 0.05));

        environment.clock.advance (10.0);
        engine().process (buffer, playing, false, -1.0, std::numeric_limits<juce::int64>::min(),
                          std::numeric_limits<double>::quiet_NaN(), 0.0);
        framesFed += frames;
    }

    /** A finished stem of the current take in a link slot, as a live Lanecast instance leaves it. */
    void addFinishedStem (int slotIndex, const juce::String& name, juce::int64 samples, juce::uint32 droppedSamples = 0)
    {
        const auto captureId = processor->link.currentCaptureId;
        const auto wav = LanecastLink::getSlotFile (environment.folders, captureId, slotIndex);
        wav.getParentDirectory().createDirectory();
        StemTestFiles::writeStem (wav, { 2, 24 }, samples);

        publishStemSlot (processor->link.getView()->slots[slotIndex], 1000 + slotIndex,
                         environment.clock.currentTimeMillis(), captureId, name, linkSlotDone, samples,
                         (int) sampleRate, 0, droppedSamples);
    }

    /** Arm in the panel, a take with one finished stem, and the panel in review of it. The stem's take
        folder exists before the capture ends, as a Lanecast instance makes it while it records.
    */
    bool reviewTakeWithStem (juce::int64 frames)
    {
        auto& capturePanel = *probe;
        capturePanel.toggleArm();

        if (processor->link.currentCaptureId == 0)
            return false;

        addFinishedStem (0, "Drums", frames);

        if (! recordArmedTake (frames, 0.5f))
            return false;

        capturePanel.poll();
        return capturePanel.getState() == Model::MixvaneState::review;
    }

    /** A save that stops after its first block until it is cancelled, so a test can act mid-save. */
    void holdSaveAfterFirstBlock()
    {
        probe->saveStems =
            [this] (const StemUploadPlan& plan, const juce::File& folder, const std::function<bool (double)>& progress)
        {
            auto result = saveStemFilesToFolder (plan, folder,
                                                 [this, &progress] (double fraction)
                                                 {
                                                     saveStarted.signal();

                                                     // Held here until the panel cancels; bounded so a fault cannot
                                                     // hang the suite.
                                                     for (int waited = 0; waited < 60000; ++waited)
                                                     {
                                                         if (! progress (fraction))
                                                             return false;

                                                         juce::Thread::sleep (1);
                                                     }

                                                     return true;
                                                 });
            saveReturned = true;
            return result;
        };
    }

    /** Puts a file where the captures folder belongs and renders four offline blocks, so that the export
        cannot be written; true once the engine has failed. The test removes the file afterwards.
    */
    bool failAnExportOnABlockedCapturesFolder()
    {
        auto captures = environment.folders.getCapturesFolder();

        if (! captures.deleteRecursively() || ! captures.replaceWithText ("in the way"))
            return false;

        juce::AudioBuffer<float> buffer (2, blockFrames);
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);

        for (int block = 0; block < 4; ++block)
            engine().process (buffer, true, true, -1.0, std::numeric_limits<juce::int64>::min(),
                              std::numeric_limits<double>::quiet_NaN(), 0.0);

        return MessagePump::runUntil ([this] { return engine().getState() == CaptureEngine::failed; });
    }

    /** A save into a destination that stopped answering: it neither progresses nor looks at its cancel
        flag until the test signals the event.
    */
    void stallSaveUntil (juce::WaitableEvent& destinationAnswers)
    {
        probe->saveStems =
            [this, &destinationAnswers] (const StemUploadPlan&, const juce::File&, const std::function<bool (double)>&)
        {
            saveStarted.signal();
            destinationAnswers.wait (20000);
            saveReturned = true;
            saveEnded.signal();
            return StemZipResult {};
        };
    }

    /** A linked take in review with one stem, whose save into the folder has begun and is held after its
        first block; false when any step did not come.
    */
    bool startHeldStemsSave (const juce::File& folder)
    {
        auto& capturePanel = openPanel();
        linkTrack (capturePanel, 2);

        if (! reviewTakeWithStem (200000))
            return false;

        holdSaveAfterFirstBlock();
        capturePanel.startStemsSave (folder);
        return saveStarted.wait (20000);
    }

    TestEnvironment environment;
    FakeVelmoraService service;
    ServiceSettings settings = ServiceTest::settingsFor (service);
    MemoryCredentialStore credentials;
    std::unique_ptr<AudioPluginAudioProcessor> processor =
        std::make_unique<AudioPluginAudioProcessor> (environment, settings, credentials);
    std::unique_ptr<MixvanePanel> panel;
    std::unique_ptr<MixvanePanelProbe> probe;
    juce::Array<juce::File> revealed;
    juce::WaitableEvent saveStarted;
    std::atomic<bool> saveReturned { false };
    juce::WaitableEvent saveEnded { true };
    juce::int64 framesFed = 0;
};
