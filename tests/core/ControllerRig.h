#pragma once

#include "mixvane/core/MixvaneController.h"
#include "mixvane/service/SessionStore.h"
#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PublishedStemSlot.h"
#include "tests/support/SignedInSession.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

/** A controller over a real capture engine, link, client and uploader in an isolated world: a fake clock
    that moves only when a test ticks, private folders, and the fake service on loopback. The timer is
    stopped; tests call timerCallback themselves.
*/
class ControllerRig
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockFrames = 480;

    /** Playback blocks come at real time, so that the render-speed detector never takes them for an export. */
    static constexpr double realTimeBlockMs = 10.0;

    static constexpr const char* accountPath = "/functions/pluginAccount";
    static constexpr const char* presignPath = "/functions/pluginPresignUpload";
    static constexpr const char* finalizePath = "/functions/pluginFinalizeUpload";
    static constexpr const char* reportPath = "/functions/pluginReportBlocked";

    ControllerRig()
    {
        session = SignedInSession ("uid-1").withIdTokenUntil (environment.clock.currentTimeMillis() +
                                                              24 * SignedInSession::anHour);

        service.setDefaultReply (
            accountPath, ServiceTest::jsonReply (
                             200, R"({"result":{"tier":"pro","bytesUsed":1,"storageLimit":2,"unlimited":true}})"));
        service.setDefaultReply (reportPath, ServiceTest::jsonReply (200, R"({"result":{}})"));

        // The capture writer and the log both create the product folder; a race between them is not what
        // these tests are about.
        environment.folders.getCapturesFolder().createDirectory();

        engine.prepare (sampleRate, 2);
        controller.stopTimer();
        controller.hostDescription = "Test DAW (TestDAW) VST3";

        // As the editor leaves it after its own account answer: known and unlimited.
        controller.storage.accountKnown = true;
        controller.storage.unlimited = true;
        controller.storage.lastAccountRefresh = environment.clock.getMillisecondCounter();

        TrackTarget linked;
        linked.artistId = "artist-1";
        linked.projectId = "project-1";
        linked.trackId = "track-1";
        linked.trackTitle = "Song";
        setTarget (linked);
    }

    ~ControllerRig() { pool.removeAllJobs (true, 5000); }

    /** As the processor's setTarget does it. */
    void setTarget (const TrackTarget& newTarget)
    {
        target.set (newTarget);
        link.setLinkedTrackKey (newTarget.getLinkKey());
    }

    /** Sends go nowhere; the requests are kept. */
    void recordSends()
    {
        controller.onSend = [this] (const Uploader::Request& request) { sent.push_back (request); };
    }

    void tick (double advanceMs = 200.0)
    {
        environment.clock.advance (advanceMs);
        link.heartbeat();

        for (auto* other : otherInstances)
            other->heartbeat();

        for (const auto index : publishedSlots)
            LinkAtomic::store (link.getView()->slots[index].heartbeatMs, environment.clock.currentTimeMillis());

        controller.timerCallback();
    }

    void feed (int frames, bool playing, bool offline, float level, double advanceMs = 1.0)
    {
        juce::AudioBuffer<float> buffer (2, frames);

        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < frames; ++frame)
                buffer.setSample (channel, frame, level * (float) std::sin ((double) (framesFed + frame) * 0.05));

        environment.clock.advance (advanceMs);
        engine.process (buffer, playing, offline, -1.0, std::numeric_limits<juce::int64>::min(),
                        std::numeric_limits<double>::quiet_NaN(), 0.0);
        framesFed += frames;
    }

    /** An offline export through the armed engine: the first block starts it, a tick adopts the take. */
    void renderExport (juce::int64 frames, float level)
    {
        tick();
        feed (blockFrames, true, true, level);
        tick();

        for (auto done = (juce::int64) blockFrames; done < frames; done += blockFrames)
            feed ((int) juce::jmin ((juce::int64) blockFrames, frames - done), true, true, level);
    }

    /** The host clears its offline flag: the export ends and the writer finishes the file. */
    bool endRender()
    {
        feed (blockFrames, false, false, 0.0f);
        return waitForEngine (CaptureEngine::finished);
    }

    /** A capture the user started with Arm, during playback. */
    bool recordArmed (juce::int64 frames, float level)
    {
        engine.arm();

        for (juce::int64 done = 0; done < frames; done += blockFrames)
            feed ((int) juce::jmin ((juce::int64) blockFrames, frames - done), true, false, level, realTimeBlockMs);

        feed (blockFrames, false, false, 0.0f, realTimeBlockMs);
        return waitForEngine (CaptureEngine::finished);
    }

    bool waitForEngine (int state)
    {
        return MessagePump::runUntil ([this, state] { return engine.getState() == state; });
    }

    bool waitForUploader (Uploader::State state)
    {
        return MessagePump::runUntil ([this, state] { return uploader.getState() == state; });
    }

    /** Waits until no job is left on the pool and every answer has reached the message thread. */
    bool settle()
    {
        const auto idle = [this] { return pool.getNumJobs() == 0; };

        // A job posts its result before it ends; a result may start another job.
        do
        {
            if (! MessagePump::runUntil (idle) || ! MessagePump::runPending())
                return false;
        } while (! idle());

        return true;
    }

    /** Ticks until the first finished capture is judged: seen, then judged after the export's settle time. */
    void judge()
    {
        tick();
        tick (MixvaneController::exportSettleMs);
    }

    juce::int64 announcedCaptureId()
    {
        auto* file = link.getView();
        return file == nullptr ? 0 : LinkAtomic::load (file->header.nextCaptureId);
    }

    /** Publishes a stem slot of the link as a live per-track instance would. */
    void publishStem (int index, juce::int64 captureId, const juce::String& name, int status, juce::int64 samples,
                      int rate, juce::int64 timelineStart = 0, juce::uint32 droppedSamples = 0)
    {
        publishStemSlot (link.getView()->slots[index], 1000 + index, environment.clock.currentTimeMillis(), captureId,
                         name, status, samples, rate, timelineStart, droppedSamples);
        publishedSlots.insert (index);
    }

    juce::StringArray readLogLines() const
    {
        juce::StringArray lines;
        lines.addLines (logFile().loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** The files the storage received, in order. */
    std::vector<juce::File> getStoredFiles() const
    {
        const juce::ScopedLock lock (storedLock);
        return storedFiles;
    }

    void noteStored (const juce::File& file)
    {
        const juce::ScopedLock lock (storedLock);
        storedFiles.push_back (file);
    }

    juce::File logFile() const { return environment.folders.getProductDataFolder().getChildFile ("Export log.txt"); }

    static juce::int64 framesOf (double seconds) { return (juce::int64) std::llround (seconds * sampleRate); }

    TestEnvironment environment;
    FakeVelmoraService service;
    ServiceSettings settings = ServiceTest::settingsFor (service);
    MemoryCredentialStore credentials;
    SessionStore sessionStore { credentials, settings.cloudProjectId };
    AccountSession session;
    NetworkPool pool;
    VelmoraClient client { session, pool, settings, sessionStore, environment.clock };
    AccountScope accountScope { session, client };
    CaptureEngine engine { 10.0, environment };

    std::function<PutResult()> putAnswer = [] { return PutResult { 200, {}, false }; };

    Uploader uploader { client, pool, environment,
                        [this] (const juce::String&, const juce::String&, const juce::File& file, auto)
                        {
                            noteStored (file);
                            return putAnswer();
                        } };
    LanecastLink::MixSide link { environment };
    std::atomic<bool> autoSend { true };
    SharedTrackTarget target;
    MixvaneController controller { environment, engine, uploader, link, accountScope, autoSend, target };

    /** Other Mixvane instances of the process and the stem slots, kept beating at every tick. */
    std::vector<LanecastLink::MixSide*> otherInstances;
    std::set<int> publishedSlots;

    std::vector<Uploader::Request> sent;
    juce::int64 framesFed = 0;

    juce::CriticalSection storedLock;
    std::vector<juce::File> storedFiles;
};
