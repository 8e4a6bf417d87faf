/*
 * Gives the host a new bare pass-through processor as the plug-in.
 */
#include "bench/BarePassThroughProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BarePassThroughProcessor();
}
