#include "mixvane/stems/StemInput.h"
#include "tests/support/CountingWavFormat.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WavBuilder.h"

#include <gtest/gtest.h>

// A stem file lies in the take folder between its recording and the archive. JUCE's reader builds a channel
// layout from the header before any check can see it, undefined behaviour beyond 128 channels: a stem that
// names more channels than a stem has is left out before JUCE reads it, and the others still go in.
TEST (StemInputs, AStemNamingTooManyChannelsIsLeftOutBeforeJuceReadsIt)
{
    TemporaryFolder folder;
    StemUploadPlan plan;
    plan.zipName = "Song v2 stems";
    plan.samples = 4;

    const auto addStem = [&] (const juce::String& name, int channels, bool extensible, juce::uint32 mask)
    {
        WavBuilder builder;
        builder.channels = channels;
        builder.frames = 4;
        builder.extensible = extensible;
        builder.channelMask = mask;
        const auto file = folder.getChildFile (name + ".wav");
        const auto bytes = builder.build();
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        plan.stems.push_back ({ file, name });
    };

    addStem ("Drums", 2, false, 0);
    addStem ("Broken", 200, true, 0x3ffff);

    auto opened = 0;
    juce::AudioFormatManager formats;
    formats.registerFormat (new CountingWavFormat (opened), true);

    const auto inputs = prepareStemInputs (plan, formats, {});

    ASSERT_EQ (inputs.size(), 1u);
    EXPECT_EQ (inputs.front().file, plan.stems.front().wavFile);
    EXPECT_EQ (opened, 1);
}
