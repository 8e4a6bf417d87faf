/*
 * Host entry point: builds a processor that uses the system environment.
 */
#include "lanecast/LanecastProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LanecastProcessor (Environment::system());
}
