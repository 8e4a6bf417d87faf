/*
 * Hands the host a new processor built on the system environment, this build's service settings
 * and the system credential store, with a factory for its editor.
 */
#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/ui/AudioPluginAudioProcessorEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor (
        Environment::system(), ServiceSettings::ofThisBuild(), CredentialStore::system(),
        [] (AudioPluginAudioProcessor& processor) { return new AudioPluginAudioProcessorEditor (processor); });
}
