#include "mixvane/core/PluginState.h"
#include "tests/core/ProcessorRig.h"
#include "tests/fuzz/FuzzJuce.h"

// The state a DAW project holds for a Mixvane instance, handed to the processor as the host restores it.

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    // One instance for the whole run, as a host keeps one while it loads project after project.
    static auto* const rig = new ProcessorRig();

    FuzzJuce::restoreState (rig->processor, bytes, size);

    // What the processor saves is always a state it reads.
    juce::MemoryBlock saved;
    rig->processor.getStateInformation (saved);

    if (! PluginState::readFrom (saved.getData(), (int) saved.getSize()).has_value())
        __builtin_trap();

    return 0;
}
