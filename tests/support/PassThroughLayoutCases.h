/*
 * Asks the processor whether it supports each of five one-input, one-output layouts. Matching mono
 * and matching stereo must be accepted, while mismatched mono and stereo, and matching 5.1, must
 * be refused.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

/** Checks a processor against the layouts a pass-through plug-in must accept and refuse. */
inline void expectMatchingMonoOrStereoLayoutsOnly (const juce::AudioProcessor& processor)
{
    using Set = juce::AudioChannelSet;

    const struct
    {
        Set input, output;
        bool supported;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    /* Each failing expectation prints the input and output layout descriptions joined by an arrow,
       so the listing shows which pair was misjudged. */
    for (const auto& testCase : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported ({ { testCase.input }, { testCase.output } }),
                   testCase.supported)
            << testCase.input.getDescription() << " -> " << testCase.output.getDescription();
}
