#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/ui/PlaceholderEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor (Environment::system(),
                                          ServiceSettings::ofThisBuild(),
                                          CredentialStore::system(),
                                          [] (AudioPluginAudioProcessor& processor)
                                          { return new PlaceholderEditor (processor); });
}
