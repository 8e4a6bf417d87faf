/*
 * Drives a LanecastRig's processor through the link-file protocol the way the mix side would, then
 * checks what it records and publishes: the slot's status and capture id, the lengths filled in
 * once a take is done, and the stem and JSON files on disk. Most tests use the fixture, whose
 * processor has claimed slot 0 for a track named "Drums". The takeover and no-slot tests build
 * their own environment so that the link file can be filled before the processor exists. Time
 * moves only through the rig's clock: each tick adds 100 ms, a real-time render adds the audio's
 * duration, and an offline render adds nothing.
 */
#include "shared/link/LanecastLinkMixSide.h"
#include "tests/lanecast/LanecastRig.h"
#include "tests/support/HeldCaptureWriters.h"

#include <gtest/gtest.h>

#include <thread>

using LinkAtomic::load;

namespace
{
    constexpr juce::int64 manualTakeId = 0x5eed0001;
    constexpr juce::int64 announcedId = (juce::int64) 0xf00dcafe12345678ull; // top bit set: an unsigned name
    // The value timelineStartSamples holds while a take is still recording; the real start
    // replaces it only when done is reported.
    constexpr auto noPosition = std::numeric_limits<juce::int64>::min();

    class LinkCaptureTest : public testing::Test
    {
    protected:
        // Names the track before the first tick, so the claim made at that tick publishes "Drums"
        // as the stem name, which the metadata test reads back. The assertion stops any test whose
        // rig did not get the lowest slot.
        void SetUp() override
        {
            juce::AudioProcessor::TrackProperties properties;
            properties.name = "Drums";
            rig.processor.updateTrackProperties (properties);
            rig.tick();
            ASSERT_EQ (rig.processor.link.getSlotIndex(), 0);
        }

        // A whole manual take of ten blocks, recorded and reported as done.
        bool recordManualTake (juce::int64 captureId)
        {
            rig.mix.startManualTake (captureId);
            rig.tick();
            rig.render (10);
            rig.mix.endTake();
            // The tick after endTake lets the timer see the ended take. finishAndReport then waits
            // for the writer and ticks once more, so the slot shows the outcome.
            rig.tick();
            // Returns true when the engine finished, and also when it failed, because
            // finishAndReport accepts either state.
            return rig.finishAndReport();
        }

        juce::File slotFile (juce::int64 captureId, int slot = 0) const
        {
            // Path of the WAV for a capture id and slot; tests swap its extension to reach the
            // JSON metadata beside it.
            return LanecastLink::getSlotFile (environment.folders, captureId, slot);
        }

        // The recorded stem must hold exactly the frames the host rendered from the given position.
        void expectStem (const juce::File& file, juce::int64 firstFrame, juce::int64 numFrames)
        {
            int bits = 0;
            const auto audio = TestSignal::readWav (file, &bits);

            // Beyond the 24-bit depth, matches checks both the start position and that no block
            // was lost or repeated, since TestSignal's samples depend on their frame position.
            ASSERT_EQ (bits, 24);
            ASSERT_TRUE (TestSignal::matches (audio, firstFrame, numFrames));
        }

        void expectSlot (juce::int64 captureId, juce::int32 status, int slot = 0)
        {
            EXPECT_EQ (load (rig.mix.slot (slot).captureId), captureId);
            EXPECT_EQ (load (rig.mix.slot (slot).status), status);
        }

        juce::Array<juce::File> allFiles() const
        {
            // Recursive list of every file under the test's temporary folder, used to prove that
            // nothing but the link file (and any planted file) was written.
            return environment.temporaryFolder.getFolder().findChildFiles (juce::File::findFiles, true);
        }

        TestEnvironment environment;
        LanecastRig rig { environment };
    };

    TEST_F (LinkCaptureTest, AManualTakeIsRecordedIntoTheSlotFileAndReportedWithItsMetadata)
    {
        rig.mix.startManualTake (manualTakeId);
        // The tick arms the engine and publishes armed under the take's id; no audio has arrived
        // yet.
        rig.tick();
        expectSlot (manualTakeId, linkSlotArmed);

        // 96000 samples is 2 s at 48 kHz. The stem must start there, and the metadata must report
        // that start.
        rig.playHead.timeInSamples = 96000;
        rig.render (40);
        rig.tick();
        expectSlot (manualTakeId, linkSlotRecording);
        EXPECT_EQ (load (rig.ownSlot().timelineStartSamples), noPosition) << "no lengths until done";

        rig.mix.endTake();
        rig.tick();
        ASSERT_TRUE (rig.finishAndReport());

        expectSlot (manualTakeId, linkSlotDone);
        // 40 blocks × 512 = 20480 samples.
        EXPECT_EQ (load (rig.ownSlot().samples), 40 * LanecastRig::blockSize);
        EXPECT_EQ (load (rig.ownSlot().timelineStartSamples), 96000);
        EXPECT_EQ (load (rig.ownSlot().sampleRate), 48000);
        expectStem (slotFile (manualTakeId), 96000, 40 * LanecastRig::blockSize);

        const auto jsonFile = slotFile (manualTakeId).withFileExtension ("json");
        EXPECT_EQ (jsonFile.getFileName(), "slot-0.json");
        const auto json = juce::JSON::parse (jsonFile);
        auto* object = json.getDynamicObject();
        ASSERT_NE (object, nullptr);

        const auto& properties = object->getProperties();
        const auto count = properties.size();
        // Only the last six keys are pinned, in this order, after whatever else the JSON holds.
        // With 9 properties, for example, indices 3 to 8 are compared.
        ASSERT_GE (count, 6);
        const char* lastKeys[] = { "plugin", "stemName", "trackName", "slot", "blockSize", "hostLatencySamples" };

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (properties.getName (count - 6 + i).toString(), lastKeys[i]);

        // The file field holds the WAV's bare name, not a path.
        EXPECT_EQ (json["file"].toString(), "slot-0.wav");
        EXPECT_EQ (json["plugin"].toString(), "Velmora Lanecast");
        EXPECT_EQ (json["stemName"].toString(), "Drums");
        EXPECT_EQ ((int) json["slot"], 0);
        EXPECT_EQ ((int) json["blockSize"], LanecastRig::blockSize);
        EXPECT_EQ ((int) json["hostLatencySamples"], 0);
        EXPECT_EQ ((juce::int64) json["samples"], 40 * LanecastRig::blockSize);
    }

    TEST_F (LinkCaptureTest, TheMetadataFileIsWrittenOnceThoughDoneIsPublishedEveryTick)
    {
        ASSERT_TRUE (recordManualTake (manualTakeId));

        const auto jsonFile = slotFile (manualTakeId).withFileExtension ("json");
        // Done is published again on every tick, yet this text survives three more ticks, so the
        // JSON is written only when the take first becomes done.
        ASSERT_TRUE (jsonFile.replaceWithText ("left alone"));

        for (int i = 0; i < 3; ++i)
            rig.tick();

        expectSlot (manualTakeId, linkSlotDone);
        EXPECT_EQ (jsonFile.loadFileAsString(), "left alone");
    }

    TEST_F (LinkCaptureTest, TheSameTakeSeenAgainChangesNothingAndANewTakeRestartsFromFinished)
    {
        ASSERT_TRUE (recordManualTake (manualTakeId));

        // A recording state for an id that already finished must not rearm the engine; only a new
        // id moves it from finished back to armed.
        rig.mix.startManualTake (manualTakeId); // the same id, recording again
        rig.tick();
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::finished);

        rig.mix.startManualTake (manualTakeId + 1);
        rig.tick();
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::armed);
        expectSlot (manualTakeId + 1, linkSlotArmed);
    }

    TEST_F (LinkCaptureTest, AnAnnouncedIdIsRecordedByTheExportAndAdoptedBeforeTheMixSideNamesIt)
    {
        rig.mix.announce (announcedId);
        rig.tick();
        // An announcement alone neither arms the engine nor publishes anything: the slot keeps id
        // 0 and status none until audio arrives in offline mode.
        expectSlot (0, linkSlotNone);
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::idle) << "held ready, not armed";

        rig.processor.setNonRealtime (true);
        // Offline audio for an announced id starts capturing at once, before the mix side sets the
        // header's captureId.
        rig.render (30);
        ASSERT_EQ (rig.processor.engine.getState(), CaptureEngine::capturing);

        rig.tick();
        // The tick publishes recording under the announced id even though the header's captureId
        // is still unset.
        expectSlot (announcedId, linkSlotRecording);

        // The mix side's own export capture starts and names the take.
        LinkAtomic::exchange (rig.mix.header().captureId, announcedId);
        // The mix side naming the id that is already being captured is adopted without a restart,
        // so the stem covers all 60 blocks from frame 0.
        rig.tick();
        rig.render (30);
        rig.processor.setNonRealtime (false);
        ASSERT_TRUE (rig.finishAndReport());

        expectSlot (announcedId, linkSlotDone);
        // The folder name prints the id as 16 hex digits without a sign, although its top bit is
        // set.
        EXPECT_EQ (slotFile (announcedId).getParentDirectory().getFileName(), "Stems f00dcafe12345678");
        expectStem (slotFile (announcedId), 0, 60 * LanecastRig::blockSize);
        EXPECT_TRUE (slotFile (announcedId).withFileExtension ("json").existsAsFile());

        // The next announcement after the take was reset aims at the new id's file.
        LinkAtomic::exchange (rig.mix.header().captureId, (juce::int64) 0);
        rig.mix.announce (announcedId + 1);
        // With the take reset and a new id announced, the engine is idle again, and the slot keeps
        // naming the finished take until the new capture starts.
        rig.tick();
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::idle);
        EXPECT_EQ (load (rig.ownSlot().captureId), announcedId)
            << "the slot names the last take until a new one starts";

        // The stopped play head keeps these two real-time blocks from moving the timeline while
        // they still pass through processBlock with the offline flag cleared.
        rig.playHead.isPlaying = false;
        rig.render (2); // the engine sees an export begin at the block where offline mode starts
        rig.playHead.isPlaying = true;
        rig.processor.setNonRealtime (true);
        rig.render (5);
        rig.processor.setNonRealtime (false);
        ASSERT_TRUE (rig.finishAndReport());
        expectSlot (announcedId + 1, linkSlotDone);
        EXPECT_TRUE (slotFile (announcedId + 1).existsAsFile());
    }

    TEST_F (LinkCaptureTest, AnEndedTakeLeavesATentativeCaptureToTheEnginesVerdict)
    {
        rig.mix.announce (announcedId);
        rig.tick();
        rig.wallClockShare = 0.25; // rendered four times faster than real time, without the offline flag

        // Each block is 10.67 ms of audio but only 2.67 ms of wall time here, so 20 blocks move
        // the clock about 53 ms for about 213 ms of audio. That lets the engine suspect an export
        // even without the offline flag.
        rig.render (20);
        ASSERT_TRUE (rig.processor.engine.isTentative());

        // Ending the take does not stop a capture that is still tentative; the engine keeps
        // capturing until it reaches its own verdict.
        rig.mix.endTake();
        rig.tick();
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::capturing);
        expectSlot (0, linkSlotNone); // a capture on suspicion is nothing yet

        // 300 more fast blocks make the engine confirm the export. Once the capture is no longer
        // tentative, the ended take applies at the next tick.
        rig.render (300);
        ASSERT_FALSE (rig.processor.engine.isTentative());
        rig.tick();
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::stopping)
            << "confirmed, it is stopped at the next tick";
        ASSERT_TRUE (rig.finishAndReport());
        expectSlot (announcedId, linkSlotDone);
    }

    TEST_F (LinkCaptureTest, AnExcludedStemTakesTheIdButRecordsNothing)
    {
        // With included cleared, the engine neither holds itself ready for an announced export nor
        // arms for a manual take.
        rig.processor.included.store (false);
        rig.mix.announce (announcedId);
        rig.tick();

        rig.processor.setNonRealtime (true);
        rig.render (10);
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::idle) << "not held ready for the export";
        rig.processor.setNonRealtime (false);

        rig.mix.startManualTake (manualTakeId);
        rig.tick();
        rig.render (10);

        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::idle);
        // The slot still takes the running take's id, but with status none; the file count proves
        // that no stem or JSON was created.
        expectSlot (manualTakeId, linkSlotNone);
        EXPECT_TRUE (allFiles().size() == 1) << "only the link file";
    }

    TEST_F (LinkCaptureTest, AnExcludedStemNeverReportsAnEarlierTakeAsThisOne)
    {
        ASSERT_TRUE (recordManualTake (manualTakeId));

        rig.processor.included.store (false);
        rig.mix.startManualTake (manualTakeId + 1);
        rig.tick();

        // After a done take, excluding the stem and starting a new one must not carry the old
        // samples or the done status over to the new id, nor write a JSON for it.
        expectSlot (manualTakeId + 1, linkSlotNone);
        EXPECT_EQ (load (rig.ownSlot().samples), 0);
        EXPECT_FALSE (slotFile (manualTakeId + 1).withFileExtension ("json").exists());
    }

    TEST_F (LinkCaptureTest, ATakeFolderThatCannotBeCreatedIsReportedAsFailedAndAudioStillPasses)
    {
        const auto captures = environment.folders.getCapturesFolder();
        ASSERT_TRUE (captures.getParentDirectory().createDirectory());
        // A plain file where the captures folder belongs makes folder creation fail. Creating the
        // parent first lets that file be written.
        ASSERT_TRUE (captures.replaceWithText ("a file where the folder should be"));

        rig.mix.startManualTake (manualTakeId);
        rig.tick();
        rig.render (10);
        rig.mix.endTake();
        rig.tick();
        // Polls for failed directly, because finishAndReport waits for finished first.
        ASSERT_TRUE (
            MessagePump::runUntil ([&] { return rig.processor.engine.getState() == CaptureEngine::failed; }));
        rig.tick();

        // The slot reports failed with no samples, and the blocking file is left in place.
        expectSlot (manualTakeId, linkSlotFailed);
        EXPECT_EQ (load (rig.ownSlot().samples), 0);
        EXPECT_TRUE (captures.existsAsFile());
        EXPECT_EQ (allFiles().size(), 2) << "the link file and the blocking file, nothing else";
    }

    TEST_F (LinkCaptureTest, ASilentMixSideCancelsAnArmingButNotARecording)
    {
        rig.mix.startManualTake (manualTakeId);
        rig.tick();
        rig.render (5);
        ASSERT_EQ (rig.processor.engine.getState(), CaptureEngine::capturing);

        // 6000 ms plus the tick's 100 ms leaves the primary's last beat 6100 ms old; a capturing
        // engine keeps recording through that silence.
        environment.clock.advance (6000);
        rig.tick();
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::capturing);

        // Stopping the play head ends the capture after one more block, with the mix side still
        // silent.
        rig.playHead.isPlaying = false;
        rig.render (1);
        ASSERT_TRUE (rig.finishAndReport());
        expectSlot (manualTakeId, linkSlotDone);

        rig.mix.startManualTake (manualTakeId + 1);
        rig.tick();
        ASSERT_EQ (rig.processor.engine.getState(), CaptureEngine::armed);
        // The same 6100 ms of silence while the engine is only armed returns it to idle.
        environment.clock.advance (6000);
        rig.tick();
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::idle);
    }

    TEST_F (LinkCaptureTest, AnOrphanedExportStopsOnlyAfterTenSecondsWithoutAudio)
    {
        rig.mix.announce (announcedId);
        rig.tick();
        rig.processor.setNonRealtime (true);
        rig.render (10);
        rig.tick();
        ASSERT_EQ (rig.processor.engine.getState(), CaptureEngine::capturing);

        // The host stops calling, and the mix side stops beating, without either leaving offline mode.
        environment.clock.advance (10000 - 200);
        // Offline renders leave the clock alone, so the last audio is 100 ms (the tick after the
        // render) + 9800 + 100 (this tick) = 10000 ms old.
        rig.tick();
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::capturing) << "10,000 ms is not yet enough";

        // Minus 99 ms plus this tick's 100 ms makes the silence 10001 ms, so the stop needs more
        // than 10000 ms without audio.
        environment.clock.advance (1 - 100);
        rig.tick();
        ASSERT_TRUE (rig.finishAndReport());
        expectSlot (announcedId, linkSlotDone);
        // The stem keeps the 10 blocks rendered before the silence: 5120 samples.
        EXPECT_EQ (load (rig.ownSlot().samples), 10 * LanecastRig::blockSize);
    }

    TEST_F (LinkCaptureTest, TheMixInstanceGoingAwayEndsItsManualTake)
    {
        // A real MixSide on the same environment becomes primary; the header and its
        // currentCaptureId are both set as though it had started the manual take.
        auto mixSide = std::make_unique<LanecastLink::MixSide> (environment);
        ASSERT_TRUE (mixSide->isPrimary());
        LinkAtomic::exchange (rig.mix.header().captureId, manualTakeId);
        LinkAtomic::exchange (rig.mix.header().takeState, (juce::int32) linkTakeRecording);
        mixSide->currentCaptureId = manualTakeId;

        rig.tick();
        rig.render (10);
        // Destroying the MixSide while the take runs; the next tick ends the capture, which keeps
        // the 10 blocks from frame 0.
        mixSide.reset();
        rig.tick();

        ASSERT_TRUE (rig.finishAndReport());
        expectSlot (manualTakeId, linkSlotDone);
        expectStem (slotFile (manualTakeId), 0, 10 * LanecastRig::blockSize);
    }

    TEST_F (LinkCaptureTest, ALostSlotNeverReportsOrCompletesAFileThatMayNowBeAnotherInstances)
    {
        rig.mix.startManualTake (manualTakeId);
        rig.tick();
        rig.render (10);

        // Our timer stalls; another instance takes the silent slot over and reports its own state there.
        environment.clock.advance (6000);
        // Starting the same take again stamps the primary's beat, so the mix stays alive while
        // only our slot goes stale. Owner 4242 then takes slot 0 live, with its status and id
        // cleared.
        rig.mix.startManualTake (manualTakeId);
        rig.mix.occupy (0, 4242, rig.mix.now());
        LinkAtomic::exchange (rig.mix.slot (0).status, (juce::int32) linkSlotNone);
        LinkAtomic::exchange (rig.mix.slot (0).captureId, (juce::int64) 0);

        // The tick finds slot 0 held by another owner, claims slot 1, and stops the capture that
        // was writing slot 0's file.
        rig.tick();
        EXPECT_EQ (rig.processor.link.getSlotIndex(), 1);
        ASSERT_TRUE (rig.finishAndReport()) << "the capture into the lost slot's file stops at once";

        rig.mix.endTake();
        for (int i = 0; i < 3; ++i)
            rig.tick();

        // Slot 0 stays with owner 4242, slot 1 names the take with status none, and neither slot
        // 0's JSON nor slot 1's WAV is written.
        expectSlot (0, linkSlotNone, 0);
        EXPECT_EQ (load (rig.mix.slot (0).ownerId), 4242);
        expectSlot (manualTakeId, linkSlotNone, 1);
        EXPECT_FALSE (slotFile (manualTakeId, 0).withFileExtension ("json").exists());
        EXPECT_FALSE (slotFile (manualTakeId, 1).exists()) << "the running take is not joined half-way";
    }

    TEST_F (LinkCaptureTest, ALostSlotsAnnouncedIdIsAimedAgainInTheNewSlot)
    {
        rig.mix.announce (announcedId);
        rig.tick();

        // Our slot goes stale and 4242 takes it while the announcement stays, so the tick moves
        // the processor to slot 1.
        environment.clock.advance (6000);
        rig.mix.announce (announcedId);
        rig.mix.occupy (0, 4242, rig.mix.now());
        rig.tick();
        ASSERT_EQ (rig.processor.link.getSlotIndex(), 1);

        rig.processor.setNonRealtime (true);
        rig.render (5);
        rig.processor.setNonRealtime (false);
        ASSERT_TRUE (rig.finishAndReport());

        // The announced export lands only in slot 1's file; nothing is created for slot 0.
        expectSlot (announcedId, linkSlotDone, 1);
        EXPECT_TRUE (slotFile (announcedId, 1).existsAsFile());
        EXPECT_FALSE (slotFile (announcedId, 0).exists());
    }

    TEST (LinkCaptureTakeover, ASilentOwnersTakesAreLeftToItAndTheNextAnnouncementIsRecorded)
    {
        TestEnvironment environment;
        MixSideStandIn mix { environment };

        // A Lanecast instance of this process went silent in slot 0 while recording the running take.
        mix.occupy (0, 99, mix.now() - 6000);
        // Owner 99's slot still names the running take, and an id is announced as well, so both
        // may be in that owner's hands.
        LinkAtomic::exchange (mix.slot (0).captureId, manualTakeId);
        mix.startManualTake (manualTakeId);
        mix.announce (announcedId);

        // The rig is built after the link file is filled, so its first tick takes over slot 0,
        // which has been silent for 6000 ms.
        LanecastRig rig { environment };
        rig.tick();
        ASSERT_EQ (rig.processor.link.getSlotIndex(), 0);
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::idle)
            << "slot-0.wav of this take may still be written";
        EXPECT_EQ (load (mix.slot (0).captureId), manualTakeId);
        EXPECT_EQ (load (mix.slot (0).status), (juce::int32) linkSlotNone);

        // Offline audio does not start the announced id either, since it was announced before the
        // takeover.
        rig.processor.setNonRealtime (true);
        rig.render (5);
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::idle) << "nor the announced one";
        rig.processor.setNonRealtime (false);

        // The mix side resets the take and announces a fresh id, which no earlier owner can have used.
        LinkAtomic::exchange (mix.header().takeState, (juce::int32) linkTakeIdle);
        LinkAtomic::exchange (mix.header().captureId, (juce::int64) 0);
        mix.announce (announcedId + 1);
        // The fresh id is recorded the same way as in the announced-id test: two stopped real-time
        // blocks, then five offline blocks.
        rig.tick();
        rig.playHead.isPlaying = false;
        rig.render (2);
        rig.playHead.isPlaying = true;
        rig.processor.setNonRealtime (true);
        rig.render (5);
        rig.processor.setNonRealtime (false);
        ASSERT_TRUE (rig.finishAndReport());

        EXPECT_EQ (load (mix.slot (0).captureId), announcedId + 1);
        EXPECT_EQ (load (mix.slot (0).status), (juce::int32) linkSlotDone);
        // No file was created in slot 0 for the silent owner's take.
        EXPECT_FALSE (LanecastLink::getSlotFile (environment.folders, manualTakeId, 0).exists());
    }

    TEST (LinkCaptureWithoutSlot, The129thInstancePassesAudioAndWritesNothing)
    {
        TestEnvironment environment;
        MixSideStandIn mix { environment };

        // Every slot gets a live owner whose heartbeat is now, so none can be claimed.
        for (int index = 0; index < LinkFile::numSlots; ++index)
            mix.occupy (index, 1000 + index, mix.now());

        mix.startManualTake (manualTakeId);
        LanecastRig rig { environment };
        rig.tick();
        rig.render (10);
        rig.tick();

        // Without a slot, the processor ignores the running take and never creates the captures
        // folder.
        EXPECT_EQ (rig.processor.link.getSlotIndex(), -1);
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::idle);
        EXPECT_FALSE (environment.folders.getCapturesFolder().exists());
    }

    TEST (LinkCaptureTakeover, AnIdAnnouncedBeforeTheTakeoverIsLeftToTheSilentOwner)
    {
        TestEnvironment environment;
        MixSideStandIn mix { environment };
        // Owner 99 has been silent for 6000 ms, and an id is announced before the rig exists;
        // after taking slot 0 the rig leaves that id alone, even in offline mode.
        mix.occupy (0, 99, mix.now() - 6000);
        mix.announce (announcedId);

        LanecastRig rig { environment };
        rig.tick();
        ASSERT_EQ (rig.processor.link.getSlotIndex(), 0);

        rig.processor.setNonRealtime (true);
        rig.render (5);
        rig.processor.setNonRealtime (false);
        rig.tick();

        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::idle);
        EXPECT_FALSE (LanecastLink::getSlotFile (environment.folders, announcedId, 0).exists());
    }
    // While the stem's audio thread waits for its writer inside the host's call, the host calls no other
    // plug-in of the process: the slot says so, for the mix side not to take its own late blocks for a host
    // that stopped.
    TEST_F (LinkCaptureTest, TheSlotShowsTheStemWaitingForItsWriter)
    {
        rig.mix.startManualTake (manualTakeId);
        rig.tick();
        // In offline mode a full buffer makes the audio thread wait for room, which droppedAudio
        // being false confirms at the end.
        rig.processor.setNonRealtime (true);
        // While held is alive and not released, the engine's writer limit is taken, so the capture
        // writer gets no turn.
        HeldCaptureWriters held (rig.processor.engine.getWriterLimit());

        std::atomic<bool> hostGoesOn { false };
        std::thread audioThread (
            [&]
            {
                // Renders one block at a time on its own thread, up to 1000 blocks, so that it
                // blocks inside processBlock once the buffer is full. The flag stops the loop
                // after the release.
                for (int block = 0; block < 1000 && ! hostGoesOn.load(); ++block)
                    rig.render (1);
            });

        // Pumps messages for up to 20000 ms until the engine reports that it is waiting.
        const auto waiting = MessagePump::runUntil ([&] { return rig.processor.engine.isWaitingForRoom(); }, 20000);
        // Before any tick, roomWaitMs is 0; the tick during the wait stamps the current time,
        // truncated to 32 bits.
        const auto before = load (rig.ownSlot().roomWaitMs);
        rig.mix.beat();
        rig.tick();
        const auto stamped = load (rig.ownSlot().roomWaitMs);

        // The flag is set before the release, so the thread leaves its loop instead of rendering
        // more blocks.
        hostGoesOn = true;
        held.release();
        audioThread.join();
        ASSERT_TRUE (waiting);

        EXPECT_EQ (before, 0u);
        EXPECT_EQ (stamped, (juce::uint32) rig.mix.now());

        // Once the wait is over the stamp ages: no tick renews it.
        rig.tick();
        EXPECT_EQ (load (rig.ownSlot().roomWaitMs), stamped);

        rig.processor.setNonRealtime (false);
        rig.mix.endTake();
        rig.tick();
        ASSERT_TRUE (rig.finishAndReport());
        EXPECT_FALSE (rig.processor.engine.getResult().droppedAudio);
    }

    // A real-time stem whose writer cannot keep up drops what does not fit its 3-second FIFO; the slot says
    // how much, for the mix side to tell the user.
    TEST_F (LinkCaptureTest, TheSlotReportsTheAudioTheStemLost)
    {
        rig.mix.startManualTake (manualTakeId);
        rig.tick();

        {
            HeldCaptureWriters held (rig.processor.engine.getWriterLimit());
            rig.render (400); // 281 blocks fit the 144,000-frame FIFO
        }

        // 400 real-time blocks took about 4267 ms of clock, so the primary beats right before the
        // take ends.
        rig.mix.beat();
        rig.mix.endTake();
        rig.tick();
        ASSERT_TRUE (rig.finishAndReport());

        expectSlot (manualTakeId, linkSlotDone);
        EXPECT_EQ (load (rig.ownSlot().samples), 281 * LanecastRig::blockSize);
        // 400 − 281 = 119 blocks dropped, and 119 × 512 = 60928 samples; the stem keeps 281 × 512
        // = 143872 samples.
        EXPECT_EQ (load (rig.ownSlot().droppedSamples), (juce::uint32) (119 * LanecastRig::blockSize));
    }
    // The stem's writer and those of the other plug-in modules of the process (here a second mapping of the
    // link file) take their turns from one limit.
    TEST_F (LinkCaptureTest, TheStemsWriterSharesTheProcesssWriterLimit)
    {
        // A second Shared mapping of the same link file stands in for another module, and the
        // engine must not be using the process-local limit.
        const auto otherModule = LanecastLink::Shared::makeWriterLimit (
            std::make_shared<LanecastLink::Shared> (LanecastLink::getLinkFile (environment)));
        ASSERT_NE (otherModule, nullptr);
        ASSERT_NE (&rig.processor.engine.getWriterLimit(), &BusyWriterLimit::forCaptureWriters());

        HeldCaptureWriters held (rig.processor.engine.getWriterLimit());
        // The other module's writer asks for a turn on its own thread. Its waiting count reaching
        // 1 while the stem's limit is held shows that both draw from one limit.
        std::thread otherWriter ([&] { const BusyWriterLimit::Turn turn (*otherModule); });
        const auto waits = MessagePump::runUntil ([&] { return otherModule->getWaitingCount() == 1; }, 20000);
        held.release();
        otherWriter.join();
        EXPECT_TRUE (waits);
    }
} // namespace
