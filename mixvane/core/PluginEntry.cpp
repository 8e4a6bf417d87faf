#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/core/BuildSettings.h"
#include "mixvane/ui/AudioPluginAudioProcessorEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor (Environment::system(),
                                          BuildSettings::serviceSettings(),
                                          CredentialStore::system(),
                                          [] (AudioPluginAudioProcessor& processor)
                                          { return new AudioPluginAudioProcessorEditor (processor); });
}
