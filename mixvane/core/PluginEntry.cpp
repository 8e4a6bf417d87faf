#include "mixvane/core/AudioPluginAudioProcessor.h"
#include "mixvane/core/BuildSettings.h"
#include "mixvane/ui/PlaceholderEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor (Environment::system(),
                                          BuildSettings::serviceSettings(),
                                          CredentialStore::system(),
                                          [] (AudioPluginAudioProcessor& processor)
                                          { return new PlaceholderEditor (processor); });
}
