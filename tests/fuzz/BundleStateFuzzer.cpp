#include "tests/fuzz/FuzzJuce.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The component state a DAW project holds for a plug-in, handed to the built bundle through JUCE's VST3
// host as a DAW hands it over: the host's own wrapping carries the bytes unchanged to the plug-in's
// IComponent::setState, and so through the plug-in's VST3 wrapper to its processor. The program is built
// once per bundle; VELMORA_FUZZ_BUNDLE names it.

namespace
{
    std::unique_ptr<juce::AudioPluginInstance> loadBundle()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, juce::File (VELMORA_FUZZ_BUNDLE).getFullPathName());

        juce::String error;
        auto instance =
            types.isEmpty() ? nullptr : format.createInstanceFromDescription (*types[0], 48000.0, 512, error);

        if (instance == nullptr)
        {
            std::fprintf (stderr, "Cannot load %s: %s\n", VELMORA_FUZZ_BUNDLE, error.toRawUTF8());
            std::abort();
        }

        return instance;
    }

    /** What JUCE's VST3 host keeps of a plug-in: the component's state in base64 inside its own XML blob. */
    juce::MemoryBlock hostStateAround (const void* componentState, std::size_t size)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")
            ->addTextElement (juce::MemoryBlock (componentState, size).toBase64Encoding());

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (state, blob);
        return blob;
    }

    juce::AudioPluginInstance* instance = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();

    // Loaded before the first input, so that libFuzzer counts the bundle's coverage from the start; the
    // plug-in stays loaded for the whole run, as in a DAW that loads project after project.
    instance = loadBundle().release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    const auto blob = hostStateAround (bytes, size);
    FuzzJuce::restoreState (*instance, static_cast<const std::uint8_t*> (blob.getData()), blob.getSize());
    return 0;
}
