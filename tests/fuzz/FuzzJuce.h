#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>

/** libFuzzer's two entry points, which every target defines. */
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size);

/*  What every fuzz target needs of JUCE: an initialised JUCE whose message thread is the fuzzing thread,
    and a way to run what an input posted to it before the next input starts.
*/
namespace FuzzJuce
{
    /** Called from LLVMFuzzerInitialize; JUCE then stays initialised for the life of the process. */
    void initialise();

    /** Dispatches every message posted so far, such as a restored state's callAsync, without waiting. */
    void dispatchPendingMessages();

    /** Hands the input to the processor as a host restoring a project would, after the state the
        processor saved when it was new, so that every input starts from the same instance. Whatever the
        processor holds then, it must save as a state that restores to the same: otherwise it traps.
    */
    void restoreState (juce::AudioProcessor& processor, const std::uint8_t* bytes, std::size_t size);
} // namespace FuzzJuce
