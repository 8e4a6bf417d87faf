#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/TestPlayHead.h"

#include <gtest/gtest.h>

/** A minimal VST3 host: loads a built plug-in bundle and renders blocks through it like a DAW would. */
class PluginHost
{
public:
    /** Loads the first plug-in of the bundle; getError() says why when it returns null. */
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize);

    const juce::String& getError() const noexcept { return error; }

    /** The plug-in's own saved state, as the VST3 host wraps it in the state it saves now (empty when the
        host's state holds none).
    */
    static juce::MemoryBlock getSavedComponentState (juce::AudioPluginInstance& instance);

    /** Renders one block in place, with the play head's position, then moves the play head on. */
    static void render (juce::AudioPluginInstance& instance, TestPlayHead& playHead, juce::AudioBuffer<float>& block);

    /** Checks what every Velmora plug-in tells a host about itself: name, maker, version, an effect
        with stereo buses, no latency.
    */
    static void expectVelmoraIdentity (juce::AudioPluginInstance& instance, const juce::String& name);

    /** Checks bit-identical pass-through while playing, during an export, stopped and without a position. */
    static void expectPassThroughInEveryTransportState (juce::AudioPluginInstance& instance, TestPlayHead& playHead,
                                                        int blockSize);

    /** Renders known stereo audio and checks that every block leaves the plug-in bit for bit as it went in. */
    static testing::AssertionResult passesAudioThrough (juce::AudioPluginInstance& instance, TestPlayHead& playHead,
                                                        int numBlocks, int blockSize);

private:
    juce::VST3PluginFormat format;
    juce::String error;
};
