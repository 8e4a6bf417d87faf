/*
 * Exercises LanecastProcessor through LanecastRig, which renders blocks, runs the processor's
 * timer with tick() and reads the processor's own slot through ownSlot(). The tests cover
 * bit-exact pass-through, and peak metering into the processor's fields and its slot. They also
 * cover how offline rendering starts and ends captures, and the stem-name fallback from custom
 * name to track name to Stem. Finally they cover publishing to the slot on ticks, and saving and
 * restoring state. A mix-side request adopted on one tick reaches the slot on the next, and each
 * adopted change increments changeCounter once.
 */
#include "tests/lanecast/LanecastRig.h"

#include "shared/readers/OutsideText.h"
#include "tests/support/PassThroughLayoutCases.h"
#include "tests/support/StateBlobCases.h"

#include <gtest/gtest.h>

using LinkAtomic::load;

namespace
{
    class LanecastProcessorTest : public testing::Test
    {
    protected:
        // Returns the blob the processor would hand the host for saving.
        juce::MemoryBlock saveState()
        {
            juce::MemoryBlock state;
            rig.processor.getStateInformation (state);
            return state;
        }

        // Passes track properties as a host would; each call adds one to changeCounter.
        void setTrack (const juce::String& name, juce::Colour colour = {})
        {
            juce::AudioProcessor::TrackProperties properties;
            properties.name = name;
            properties.colour = colour;
            rig.processor.updateTrackProperties (properties);
        }

        TestEnvironment environment;
        LanecastRig rig { environment };
    };

    TEST_F (LanecastProcessorTest, PassesEveryBlockThroughBitForBit)
    {
        juce::AudioBuffer<float> block (2, LanecastRig::blockSize);
        juce::AudioBuffer<float> expected (2, LanecastRig::blockSize);
        juce::MidiBuffer midi;

        // Playback, export, a stopped transport, no position, and a denormal-laden quiet tail.
        const std::function<void()> situations[] = {
            [] {},
            [&] { rig.processor.setNonRealtime (true); },
            [&] { rig.playHead.isPlaying = false; },
            [&] { rig.playHead.hasPosition = false; },
        };

        // The situations are never undone, so they accumulate: the later rounds combine offline
        // mode, a stopped transport and a missing position.
        for (const auto& situation : situations)
        {
            situation();
            // A tick before each round lets the timer's work for the new situation happen before
            // the blocks are rendered.
            rig.tick();

            for (int index = 0; index < 20; ++index)
            {
                // The signal is offset by the block's start sample, so consecutive blocks continue
                // one signal.
                TestSignal::fill (block, index * LanecastRig::blockSize);

                // Scaling the last block by 1e-40 leaves only denormal values, which must also
                // come out unchanged.
                if (index == 19)
                    block.applyGain (1.0e-40f);

                expected.makeCopyOf (block);
                rig.processor.processBlock (block, midi);

                // memcmp rather than a float comparison, so even a changed sign of zero or a
                // flushed denormal counts as a difference.
                for (int channel = 0; channel < 2; ++channel)
                    ASSERT_EQ (0, std::memcmp (block.getReadPointer (channel), expected.getReadPointer (channel),
                                               sizeof (float) * LanecastRig::blockSize));
            }
        }
    }

    TEST_F (LanecastProcessorTest, MetersBothChannelsIntoItsOwnPeaksAndTheSlot)
    {
        rig.tick();
        // The first tick claims slot 0, which ownSlot() reads below.
        ASSERT_EQ (rig.processor.link.getSlotIndex(), 0);

        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;
        block.clear();
        // Peaks are held as absolute values: -0.5 is held as 0.5.
        block.setSample (0, 10, -0.5f);
        block.setSample (1, 20, 0.25f);
        rig.processor.processBlock (block, midi);

        block.setSample (0, 10, 0.1f); // a smaller peak never lowers the held one
        rig.processor.processBlock (block, midi);

        // Nothing reads the peaks between the two blocks, so the 0.5 from the first block is still
        // held.
        EXPECT_EQ (rig.processor.meterPeakLeft.load(), 0.5f);
        EXPECT_EQ (rig.processor.meterPeakRight.load(), 0.25f);
        EXPECT_EQ (load (rig.ownSlot().peakLeft), 0.5f);
        EXPECT_EQ (load (rig.ownSlot().peakRight), 0.25f);
    }

    TEST (LanecastMonoTrack, FeedsChannelZeroToBothMetersAndBothSlotPeaks)
    {
        TestEnvironment environment;
        // A one-channel rig.
        LanecastRig rig { environment, 1 };
        rig.tick();

        juce::AudioBuffer<float> block (1, 64);
        juce::MidiBuffer midi;
        block.clear();
        block.setSample (0, 3, -0.75f);
        rig.processor.processBlock (block, midi);

        // Channel zero's 0.75 serves for both sides.
        EXPECT_EQ (rig.processor.meterPeakLeft.load(), 0.75f);
        EXPECT_EQ (rig.processor.meterPeakRight.load(), 0.75f);
        EXPECT_EQ (load (rig.ownSlot().peakLeft), 0.75f);
        EXPECT_EQ (load (rig.ownSlot().peakRight), 0.75f);
    }

    TEST_F (LanecastProcessorTest, AnEmptyBlockChangesNothingAndReachesNoEngine)
    {
        rig.processor.engine.arm();
        juce::AudioBuffer<float> block (2, 0);
        juce::MidiBuffer midi;
        // A block of zero samples must neither advance the armed engine to capturing nor touch the
        // meters.
        rig.processor.processBlock (block, midi);

        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::armed);
        EXPECT_EQ (rig.processor.meterPeakLeft.load(), 0.0f);
    }

    TEST_F (LanecastProcessorTest, HostBouncingCountsAsOfflineOnlyWhilePlaying)
    {
        rig.processor.engine.setAutoArm (true);
        rig.processor.setHostBouncing (true);

        // Host bouncing with the transport stopped does not start an automatically armed capture.
        rig.playHead.isPlaying = false;
        rig.render (5);
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::idle);

        rig.playHead.isPlaying = true;
        rig.render (5);
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::capturing);
        // A take started while bouncing is marked as started by export, and clearing the flag
        // finishes it; finishing may come later, hence the wait.
        EXPECT_TRUE (rig.processor.engine.wasStartedByExport());

        rig.processor.setHostBouncing (false);
        EXPECT_TRUE (rig.waitForState (CaptureEngine::finished));
    }

    // The VST3 wrapper hands the processing mode over before every block.
    TEST_F (LanecastProcessorTest, AnExportRecognisedByRenderSpeedOutlivesTheRepeatedRealtimeFlag)
    {
        rig.processor.engine.setAutoArm (true);
        // Renders blocks at a quarter share of wall-clock time, the render speed this test relies
        // on to be recognised as an export.
        rig.wallClockShare = 0.25;

        for (int block = 0; block < 400; ++block)
        {
            // The realtime flag is set before every block, as the wrapper does, and must not
            // cancel the export once it is recognised; 400 blocks give the detection time to move
            // past tentative.
            rig.processor.setNonRealtime (false);
            rig.render (1);
        }

        EXPECT_TRUE (rig.processor.engine.wasStartedByExport());
        EXPECT_FALSE (rig.processor.engine.isTentative());
        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::capturing);
    }

    TEST_F (LanecastProcessorTest, LeavingOfflineModeDoesNotEndAManualTake)
    {
        rig.processor.engine.arm();
        rig.processor.setNonRealtime (true);
        rig.render (5);
        // A take armed by hand keeps capturing after offline mode ends and stops only on request.
        rig.processor.setNonRealtime (false);

        EXPECT_EQ (rig.processor.engine.getState(), CaptureEngine::capturing);
        rig.processor.engine.requestStop();
        EXPECT_TRUE (rig.waitForState (CaptureEngine::finished));
    }

    TEST_F (LanecastProcessorTest, StemNameFallsBackFromCustomToTrackToStem)
    {
        const struct
        {
            const char* trackName;
            const char* typed;
            const char* expectedCustom;
            // Rows give the track name, the typed text, and the expected custom and effective
            // names. Text is trimmed, and an empty or all-space entry or the exact track name
            // stores no custom name. The match is case-sensitive.
            const char* expectedStem;
        } cases[] = {
            { "", "", "", "Stem" },
            { "", "  Pad  ", "Pad", "Pad" },
            { "Vocals", "   ", "", "Vocals" },
            { "Vocals", " Vocals ", "", "Vocals" },
            { "Vocals", "vocals", "vocals", "vocals" },
            { "Vocals", "Lead", "Lead", "Lead" },
        };

        for (const auto& testCase : cases)
        {
            setTrack (testCase.trackName);
            rig.processor.setCustomStemName (testCase.typed);

            EXPECT_EQ (rig.processor.getCustomStemName(), testCase.expectedCustom)
                << "typed '" << testCase.typed << "'";
            EXPECT_EQ (rig.processor.getStemName(), testCase.expectedStem) << "typed '" << testCase.typed << "'";
        }
    }

    TEST_F (LanecastProcessorTest, ANameEqualToTheTrackFollowsLaterRenames)
    {
        setTrack ("Guitar", juce::Colour (0xff336699));
        rig.processor.setCustomStemName ("Guitar");
        // A stored name equal to the old track name follows the rename, and the colour is kept as
        // its ARGB value.
        setTrack ("Rhythm guitar", juce::Colour (0xff336699));

        EXPECT_EQ (rig.processor.getStemName(), "Rhythm guitar");
        EXPECT_EQ (rig.processor.getColour(), 0xff336699u);

        setTrack ("");
        EXPECT_EQ (rig.processor.getColour(), 0u) << "no colour from the host is no colour";
    }

    TEST_F (LanecastProcessorTest, TrackPropertiesAndNamesReachTheSlotOnTheNextTick)
    {
        rig.tick();
        const auto before = rig.processor.changeCounter.load();
        setTrack ("Keys", juce::Colour (0xffaa5500));
        EXPECT_EQ (rig.processor.changeCounter.load(), before + 1);

        rig.processor.setCustomStemName ("Piano");
        // One tick publishes the track name, stem name, colour and include flag together; the flag
        // reads 1 by default.
        rig.tick();

        EXPECT_EQ (LanecastLink::readText (rig.ownSlot().trackName), "Keys");
        EXPECT_EQ (LanecastLink::readText (rig.ownSlot().stemName), "Piano");
        EXPECT_EQ (load (rig.ownSlot().colour), 0xffaa5500u);
        EXPECT_EQ (load (rig.ownSlot().included), 1u);
    }

    TEST_F (LanecastProcessorTest, RequestsOfTheMixSideAreAdoptedAndShownOneTickLater)
    {
        setTrack ("Snare");
        rig.tick();
        const auto before = rig.processor.changeCounter.load();

        // Requests for slot 0: exclude the stem, and rename it with spaces that the processor
        // trims.
        rig.mix.requestInclude (0, false);
        rig.mix.requestRename (0, "  Snare top ");
        rig.tick();

        EXPECT_FALSE (rig.processor.included.load());
        EXPECT_EQ (rig.processor.getStemName(), "Snare top");
        EXPECT_EQ (rig.processor.changeCounter.load(), before + 1);
        EXPECT_EQ (load (rig.ownSlot().included), 1u) << "published on the following tick";

        // The values adopted on the previous tick are written to the slot on this one.
        rig.tick();
        EXPECT_EQ (load (rig.ownSlot().included), 0u);
        EXPECT_EQ (LanecastLink::readText (rig.ownSlot().stemName), "Snare top");

        rig.tick();
        EXPECT_EQ (rig.processor.changeCounter.load(), before + 1) << "a request is applied once";
    }

    TEST_F (LanecastProcessorTest, StateRoundTripsThroughTheHostBlob)
    {
        setTrack ("Bass");
        rig.processor.setCustomStemName ("Sub");
        rig.processor.included.store (false);
        const auto blob = saveState();

        // The blob wraps XML in JUCE's binary form; its root tag names the state's type.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "VelmoraLanecast");
        // Two attributes: the custom name and the include flag.
        EXPECT_EQ (xml->getNumAttributes(), 2) << "no version property";

        TestEnvironment otherEnvironment;
        LanecastRig other { otherEnvironment };
        const auto before = other.processor.changeCounter.load();
        // Restoring into a second rig adopts both values and counts as one change.
        other.processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (other.processor.getCustomStemName(), "Sub");
        EXPECT_FALSE (other.processor.included.load());
        EXPECT_EQ (other.processor.changeCounter.load(), before + 1);
    }

    // A project file's stem name of a megabyte is kept as a line's worth once, where it is read, instead of
    // being laid out whole at every open and paint of the editor.
    TEST_F (LanecastProcessorTest, ALongStemNameFromTheProjectIsKeptAsALine)
    {
        juce::ValueTree state ("VelmoraLanecast");
        // 200000 copies of a five-character word make a million characters, far beyond one line.
        state.setProperty ("customStemName", juce::String::repeatedString ("Bass ", 200000), nullptr);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), blob);

        rig.processor.setStateInformation (blob.getData(), (int) blob.getSize());

        // Restore cuts the name to OutsideText::lineCharacters characters, and the effective stem
        // name is that cut name.
        EXPECT_EQ (rig.processor.getCustomStemName().length(), OutsideText::lineCharacters);
        EXPECT_TRUE (rig.processor.getCustomStemName().startsWith ("Bass Bass "));
        EXPECT_EQ (rig.processor.getStemName(), rig.processor.getCustomStemName());
    }

    TEST_F (LanecastProcessorTest, RestoringKeepsANameEqualToTheTrack)
    {
        setTrack ("Bass");
        juce::ValueTree state ("VelmoraLanecast");
        state.setProperty ("customStemName", "Bass", nullptr);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), blob);

        rig.processor.included.store (false);
        // Unlike setCustomStemName, restore keeps a name equal to the track name as custom; the
        // absent included attribute sets the flag back to true.
        rig.processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (rig.processor.getCustomStemName(), "Bass");
        EXPECT_TRUE (rig.processor.included.load()) << "a state without the flag includes the stem";
    }

    TEST_F (LanecastProcessorTest, ForeignOrBrokenStateIsIgnored)
    {
        rig.processor.setCustomStemName ("Keep me");
        rig.processor.included.store (false);
        const auto changes = rig.processor.changeCounter.load();

        juce::ValueTree otherType ("VelmoraMixvane");
        otherType.setProperty ("customStemName", "Wrong", nullptr);
        juce::MemoryBlock otherBlob;
        juce::AudioProcessor::copyXmlToBinary (*otherType.createXml(), otherBlob);

        const char garbage[] = "not a JUCE state blob at all";
        auto truncated = saveState();
        truncated.setSize (truncated.getSize() / 2);

        // A state of another type, bytes that are no JUCE blob, half of a real blob, and an empty
        // block: each must leave the name, flag and counter untouched.
        const juce::MemoryBlock blobs[] = { otherBlob, juce::MemoryBlock (garbage, sizeof (garbage)), truncated, {} };

        for (const auto& blob : blobs)
        {
            rig.processor.setStateInformation (blob.getData(), (int) blob.getSize());
            EXPECT_EQ (rig.processor.getCustomStemName(), "Keep me");
            EXPECT_FALSE (rig.processor.included.load());
        }

        EXPECT_EQ (rig.processor.changeCounter.load(), changes);
    }

    // Whatever a project holds, one reading either restores our state or refuses it and changes nothing.
    TEST_F (LanecastProcessorTest, EveryStateIsRestoredOrRefused)
    {
        rig.processor.setCustomStemName ("Keep me");
        rig.processor.included.store (false);
        const auto changes = rig.processor.changeCounter.load();

        // Blobs under this plug-in's tag that must be refused without any change, followed by
        // variants carrying included="1" that must restore the shared text.
        for (const auto& testCase : StateBlobCases::refused ("VelmoraLanecast", "customStemName"))
        {
            SCOPED_TRACE (testCase.description);
            rig.processor.setStateInformation (testCase.blob.getData(), (int) testCase.blob.getSize());
            EXPECT_EQ (rig.processor.getCustomStemName(), "Keep me");
            EXPECT_FALSE (rig.processor.included.load());
        }

        EXPECT_EQ (rig.processor.changeCounter.load(), changes);

        for (const auto& testCase : StateBlobCases::restoring ("VelmoraLanecast", "customStemName", "included=\"1\""))
        {
            SCOPED_TRACE (testCase.description);
            // Each restoring case starts from another name and a cleared flag, so a restore that
            // did nothing would fail.
            rig.processor.setCustomStemName ("Before");
            rig.processor.included.store (false);
            rig.processor.setStateInformation (testCase.blob.getData(), (int) testCase.blob.getSize());
            EXPECT_EQ (rig.processor.getCustomStemName(), StateBlobCases::restoredText());
            EXPECT_TRUE (rig.processor.included.load());
        }
    }

    TEST (LanecastProcessorLayouts, AcceptsMatchingMonoOrStereoOnly)
    {
        TestEnvironment environment;
        LanecastProcessor processor { environment };

        expectMatchingMonoOrStereoLayoutsOnly (processor);
        // Zero latency: the processor adds no delay to the track.
        EXPECT_EQ (processor.getLatencySamples(), 0);
    }

    TEST (LanecastProcessorLifetime, ClaimsNothingBeforeItsFirstTickAndFreesItsSlotWhenDestroyed)
    {
        TestEnvironment environment;
        MixSideStandIn mix { environment };

        auto processor = std::make_unique<LanecastProcessor> (environment);
        // Constructing the processor claims no slot, and ownerId stays 0.
        EXPECT_EQ (load (mix.slot (0).ownerId), 0);

        processor->timerCallback();
        // The first timer tick claims slot 0 under the instance's id.
        EXPECT_EQ (load (mix.slot (0).ownerId), processor->link.getInstanceId());

        processor.reset();
        // Destruction sets the slot's owner id back to 0.
        EXPECT_EQ (load (mix.slot (0).ownerId), 0);
    }
} // namespace
