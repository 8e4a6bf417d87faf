#pragma once

#include "lanecast/LanecastProcessor.h"
#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPlayHead.h"
#include "tests/support/TestSignal.h"

/** Plays the rest of the DAW process around the Lanecast instances: the primary Mixvane instance through
    the link file's header, and other Lanecast instances that own or abandon slots.
*/
class MixSideStandIn
{
public:
    explicit MixSideStandIn (const Environment& environmentToUse)
        : environment (environmentToUse)
    {
    }

    LinkFile& view() const { return *shared->getView(); }
    LinkHeader& header() const { return view().header; }
    LinkSlot& slot (int index) const { return view().slots[index]; }

    juce::int64 now() const { return LanecastLink::nowMs (environment.clock); }

    /** The primary's heartbeat, as its 500 ms timer stamps it. */
    void beat() const { LinkAtomic::exchange (header().primaryHeartbeatMs, now()); }

    void startManualTake (juce::int64 captureId) const
    {
        beat();
        LinkAtomic::exchange (header().captureId, captureId);
        LinkAtomic::exchange (header().takeState, (juce::int32) linkTakeRecording);
    }

    void endTake() const { LinkAtomic::exchange (header().takeState, (juce::int32) linkTakeEnded); }

    void announce (juce::int64 nextCaptureId) const
    {
        beat();
        LinkAtomic::exchange (header().nextCaptureId, nextCaptureId);
    }

    /** Another Lanecast instance that owns the slot and beat at the given time. */
    void occupy (int index, juce::int64 ownerId, juce::int64 heartbeatMs) const
    {
        LinkAtomic::exchange (slot (index).ownerId, ownerId);
        LinkAtomic::exchange (slot (index).heartbeatMs, heartbeatMs);
    }

    void requestInclude (int index, bool include) const
    {
        LinkAtomic::exchange (slot (index).includeRequestValue, include ? 1 : 0);
        LinkAtomic::fetchAdd (slot (index).includeRequestCounter, 1);
    }

    void requestRename (int index, const juce::String& name) const
    {
        LanecastLink::writeText (slot (index).requestedName, name);
        LinkAtomic::fetchAdd (slot (index).renameRequestCounter, 1);
    }

private:
    const Environment& environment;
    std::shared_ptr<LanecastLink::Shared> shared = LanecastLink::Shared::get (environment);
};

/** One Lanecast processor in an isolated environment, fed blocks of a known signal like a host feeds it. */
class LanecastRig
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit LanecastRig (TestEnvironment& environmentToUse, int channels = 2)
        : environment (environmentToUse)
    {
        const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        processor.setBusesLayout ({ { layout }, { layout } });
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~LanecastRig() { processor.setPlayHead (nullptr); }

    /** Renders blocks in real time (the clock moves as long as the audio lasts) unless offline. */
    void render (int numBlocks)
    {
        juce::AudioBuffer<float> block (processor.getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;

        for (int index = 0; index < numBlocks; ++index)
        {
            TestSignal::fill (block, playHead.timeInSamples);
            processor.processBlock (block, midi);

            if (! processor.isNonRealtime())
                environment.clock.advance (blockSize * 1000.0 / sampleRate * wallClockShare);

            if (playHead.isPlaying)
                playHead.advance (blockSize);
        }
    }

    /** One 100 ms timer tick, with the clock moved on as far. */
    void tick()
    {
        environment.clock.advance (100.0);
        processor.timerCallback();
    }

    bool waitForState (int state)
    {
        return MessagePump::runUntil ([&] { return processor.engine.getState() == state; });
    }

    /** Waits for the engine to finish, then lets the processor report it. */
    bool finishAndReport()
    {
        const auto finished =
            waitForState (CaptureEngine::finished) || processor.engine.getState() == CaptureEngine::failed;
        tick();
        return finished;
    }

    LinkSlot& ownSlot() const { return mix.slot (processor.link.getSlotIndex()); }

    /** Wall time per audio time of a real-time render; below 1 the host renders faster than real time. */
    double wallClockShare = 1.0;

    TestEnvironment& environment;
    MixSideStandIn mix { environment };
    TestPlayHead playHead;
    LanecastProcessor processor { environment };
};
